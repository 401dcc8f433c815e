// What an adapter element tells when its port state changes its tree image; the element tree
// implements it and runs the update on the thread that owns the tree.
#pragma once

class CAdapterElement;

class CAdapterImageUpdater
{
public:
    virtual ~CAdapterImageUpdater() = default;
    virtual void UpdateAdapterImage(CAdapterElement* adapter) = 0;
};
