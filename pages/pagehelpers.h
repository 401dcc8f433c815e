// What the property pages share beyond CTabPage: binding a table of texts to its controls, the
// refresh timer of the adapter pages and the fixed-width font of some boxes.
#pragma once

#include "model/pagefields.h"
#include "platform/dataexchange.h"
#include "platform/windowtimers.h"

#include <QFont>

#include <cstdint>

class CElement;
class QPlainTextEdit;

inline constexpr int kAdapterRefreshPeriodMs = 5000;

// Binds each field's text to the control of its id.
void BindFields(platform::CDataExchange& dx, PageFields& fields);

// Starts the page's 5000 ms refresh timer, killing any timer of the same id first; returns the id.
std::uint32_t StartRefreshTimer(platform::WindowTimers& timers, const CElement* element, std::uint32_t constant);

// The desktop's fixed-width font at the given point size (where the program's look asks for
// "Courier New").
QFont FixedWidthFont(int pointSize);

// Gives the label columns of all forms on the page one width, so that values line up across group
// boxes, and makes every single-line value box wide enough for a full 64-bit counter or a WWN.
void TidyPageLayout(QWidget* page);

// Sizes a multi-line box to show the given lines of the given width in its current font, so that
// its template can do without a horizontal scroll bar.
void FitTextBox(QPlainTextEdit* box, int columns, int lines);
