// The lists of one discovery pass: the group items met so far, by whole group key, and the
// (target port, adapter) pairs already handled. Both keep their entries in order and answer
// lookups by hash: big fabrics bring thousands of groups and tens of thousands of paths.
#pragma once

#include "kavotypes.h"
#include "model/treeitem.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A host or fabric item created in this pass, by its whole group key.
struct GroupEntry
{
    HTREEITEM hItem = nullptr;
    QString szName;
};

class CGroupList
{
public:
    // The entry of the first group added with this exact key; null when there is none.
    const GroupEntry* Find(const QString& key) const;
    void Add(const GroupEntry& entry);
    void Clear();
    std::size_t Size() const { return m_entries.size(); }

private:
    std::vector<GroupEntry> m_entries;
    QHash<QString, std::size_t> m_indexByKey;
};

// A target port already handled for an adapter in this pass.
struct TargetPath
{
    WWN targetPortWwn{};
    WWN adapterWwn{};
};

class CTargetPathList
{
public:
    bool HasPath(const WWN& targetPort, const WWN& adapter) const;
    void Add(const TargetPath& path);
    void Clear();
    std::size_t Size() const { return m_paths.size(); }

private:
    struct PairHash
    {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& pair) const noexcept;
    };

    std::vector<TargetPath> m_paths;
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash> m_pairs;
};

// The target ports reached so far, each once.
class CTargetSet
{
public:
    // True when the port was not in the set yet.
    bool Add(const WWN& targetPort);
    void Clear();

private:
    std::unordered_set<std::uint64_t> m_ports;
};
