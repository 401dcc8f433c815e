// The page templates by template id: each is a Qt Designer form (pages/*.ui) whose controls carry
// their numeric control ids as objectName "ctl<id>" (see platform/dataexchange.h).
#pragma once

class QWidget;

// Builds the template's controls, layout and caption on the page; false for an unknown id.
bool ApplyPageTemplate(int templateId, QWidget* page);
