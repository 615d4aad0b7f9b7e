#include "nameindex.h"

std::string CNameIndex::Fold(std::string_view name) const {
    std::string s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void CNameIndex::Insert(std::string_view name) {
    const int position = indexed;
    std::string key = foldCase ? Fold(name) : std::string(name);
    auto [it, added] = chains.try_emplace(std::move(key), Chain{position, position});
    if (added) return;
    next[it->second.last] = position;
    it->second.last = position;
}

int CNameIndex::First(const char* name) const {
    std::string_view text(name ? name : "");
    auto it = foldCase ? chains.find(Fold(text)) : chains.find(text);
    return it == chains.end() ? -1 : it->second.first;
}

void CNameIndex::Clear() {
    indexed = 0;
    next.clear();
    chains.clear();
}
