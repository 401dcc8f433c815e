// The main window's toolbar, loaded from its resources: the word list that names the command of
// each button, and the image strip whose greys follow the desktop's button colours (reloaded when
// they change).
#pragma once

#include <QImage>
#include <QToolBar>

#include <functional>
#include <vector>

class QAction;

class CMainToolBar : public QToolBar
{
    Q_OBJECT

public:
    using ActionLookup = std::function<QAction*(unsigned commandId)>;

    explicit CMainToolBar(QWidget* parent = nullptr);
    ~CMainToolBar() override;

    // Buttons for the commands of toolbar resource `id`, with the images of bitmap `id`.
    bool LoadToolBar(unsigned id, const ActionLookup& actionFor);
    // Gives the buttons the images of bitmap `id`, mapped onto the current button colours.
    bool LoadBitmap(unsigned id);

    // The image strip as last loaded (after the colour mapping).
    const QImage& Strip() const { return m_strip; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::vector<QAction*> m_buttons;  // in image order: one per non-separator item
    QImage m_strip;
    QSize m_imageSize;
    unsigned m_nBitmapId = 0;
};
