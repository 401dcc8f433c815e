#include "model/element.h"

#include "firmware/firmwaredownloadthread.h"

CElement::~CElement() = default;

CAdapterElement::CAdapterElement(HTREEITEM hItem) : CElement(hItem) {}

// The download job stops its own thread when it is deleted.
CAdapterElement::~CAdapterElement() = default;
