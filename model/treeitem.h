// The handle of a tree item, as elements keep it. Only the element tree looks behind it.
#pragma once

class CTreeNode;
using HTREEITEM = CTreeNode*;
