// The handle of a tree item, as elements keep it. Only the tree control looks behind it.
#pragma once

class QTreeWidgetItem;
using HTREEITEM = QTreeWidgetItem*;
