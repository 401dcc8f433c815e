// Discovery passes against the real management library serving a test SAN, on a real tree.
#pragma once

#include "discovery/discoverycontroller.h"
#include "model/hbatreectrl.h"

#include <QJsonObject>
#include <QStringList>
#include <QTest>

inline constexpr int kPassTimeoutMs = 60000;

// A tree and the discovery that fills it; the end of each pass is counted. Tree may be a
// CHBATreeCtrl that refuses some operations, as a tree going away does.
template <class Tree>
class BasicDiscovery
{
public:
    BasicDiscovery() : m_controller(&m_tree)
    {
        m_controller.SetReselectHandler([this] { ++m_passesEnded; });
        m_started = m_controller.StartDiscoveryThreads();
    }
    ~BasicDiscovery() { m_controller.StopDiscoveryThreads(); }

    bool RunPass(bool byHost = true, bool localOnly = false)
    {
        CDiscoveryContext& context = m_controller.Context();
        context.m_bSortByHost = byHost;
        context.m_bLocalOnly = localOnly;
        const int before = m_passesEnded;
        m_controller.Rediscover();
        return m_started && QTest::qWaitFor([&] { return m_passesEnded > before; }, kPassTimeoutMs);
    }

    QStringList ChildTexts(HTREEITEM parent) const
    {
        QStringList texts;
        for (HTREEITEM child = m_tree.FirstChildItem(parent); child; child = m_tree.NextSiblingItem(child))
            texts << m_tree.ItemText(child);
        return texts;
    }
    HTREEITEM Child(HTREEITEM parent, const QString& text) const
    {
        for (HTREEITEM child = m_tree.FirstChildItem(parent); child; child = m_tree.NextSiblingItem(child)) {
            if (m_tree.ItemText(child) == text)
                return child;
        }
        return nullptr;
    }
    template <class Element>
    Element* ElementOf(HTREEITEM item) const
    {
        return static_cast<Element*>(m_tree.ItemElement(item));
    }
    CRootElement* Root() const { return ElementOf<CRootElement>(m_tree.RootItem()); }
    int AdapterItems() const
    {
        int count = 0;
        for (HTREEITEM group = m_tree.FirstChildItem(m_tree.RootItem()); group; group = m_tree.NextSiblingItem(group))
            count += static_cast<int>(ChildTexts(group).size());
        return count;
    }

    Tree m_tree;
    CDiscoveryController m_controller;
    int m_passesEnded = 0;
    bool m_started = false;
};

inline QString AdapterText(const QString& portWwn)
{
    return QStringLiteral("KV-2160 - ") + portWwn.toUpper().replace(QLatin1Char(':'), QLatin1Char('.'));
}

inline const QString kFabricA = QStringLiteral("10:00:00:05:1e:aa:00:01");

inline QJsonObject Fault(const QString& op, QJsonObject fields)
{
    fields.insert(QStringLiteral("op"), op);
    return fields;
}

using Discovery = BasicDiscovery<CHBATreeCtrl>;
