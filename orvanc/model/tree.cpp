// The syntax tree's nodes: child slots that keep their first children in the
// node, the edits the parser makes while it builds expressions in place, and
// the nodes of classes, routines and names.
#include "tree.h"

#include "compiler_limits.h"
#include "decl.h"
#include "growth.h"
#include "types.h"
#include "variables.h"

#include <climits>
#include <cstring>
#include <new>

// Slots from size up are released first, in order; the block then grows to double its capacity, or
// to size when doubling is too little. For example, capacity 4 and size 5 give room 8, while
// capacity 4 and size 20 give room 20.
void CChildSlots::Resize(i32 size) {
    if (size < 0) size = 0;
    // In order, as an array releases its elements.
    for (i32 i = size; i < count; ++i)
        data[i] = nullptr;
    if (size > capacity) {
        // Here capacity is below size, so 2 * capacity cannot overflow once size is at most
        // INT_MAX / 2.
        if (size > INT_MAX / 2) throw std::bad_alloc();
        const i32 room = capacity > size / 2 ? 2 * capacity : size;
        // Zero bytes are null slots; the references move bit for bit.
        auto* fresh = static_cast<CRefPtr<CTokenNode>*>(
            AllocZeroed(sizeof(CRefPtr<CTokenNode>) * static_cast<size_t>(room)));
        if (!fresh) throw std::bad_alloc();
        memcpy(static_cast<void*>(fresh), static_cast<const void*>(data),
               sizeof(CRefPtr<CTokenNode>) * static_cast<size_t>(count));
        // The references moved: the slots left behind must not release them.
        if (data != inlineSlots)
            FreeMemory(data);
        else
            memset(static_cast<void*>(inlineSlots), 0, sizeof inlineSlots);
        data = fresh;
        capacity = room;
    } else if (size == 0 && data != inlineSlots) {
        FreeMemory(data);
        data = inlineSlots;
        capacity = kInline;
    }
    count = size;
}

// The list holds raw pointers and owns no node, so only a heap block is freed.
CNodeList::~CNodeList() {
    if (data != inlineNodes) FreeMemory(data);
}

// Doubles the capacity and copies the pointers bit for bit; the slots beyond count start out
// zeroed.
void CNodeList::Grow() {
    if (capacity > INT_MAX / 2) throw std::bad_alloc();
    const i32 room = 2 * capacity;
    auto* fresh =
        static_cast<CTokenNode**>(AllocZeroed(sizeof(CTokenNode*) * static_cast<size_t>(room)));
    if (!fresh) throw std::bad_alloc();
    memcpy(fresh, data, sizeof(CTokenNode*) * static_cast<size_t>(count));
    if (data != inlineNodes) FreeMemory(data);
    data = fresh;
    capacity = room;
}

CTokenNode::CTokenNode(i32 c, ENodeClass k)
    : code(c), priority(GetTokenPrecedence(c)), nodeClass(k) {}

CTokenNode::~CTokenNode() = default;

// filledSlots counts the leading slots known to be filled, so an append (index -1) does not rescan
// them. For example, with children [a, null, c] and filledSlots 1, the append fills slot 1 and
// moves filledSlots to 2; the next append scans past c and grows to slot 3. The child must not be
// null, since its parent is set.
void CTokenNode::SetChild(CTokenNode* child, i32 index) {
    const i32 size = children.GetSize();
    // The slots may have shrunk through SetSize or RemoveLastChild since filledSlots was last set.
    if (filledSlots > size) filledSlots = size;
    if (index == -1) {
        while (filledSlots < size && children[filledSlots])
            ++filledSlots;
        index = filledSlots; // the first empty slot, or a new one
    }
    if (index >= size) children.SetSize(index + 1);
    children[index] = child;
    child->parent = this;
    if (index == filledSlots) ++filledSlots;
}

// Index -1 stands for the last slot. An empty, missing or out-of-range slot is left alone.
// Lowering filledSlots makes the next append fill the hole.
void CTokenNode::ClearChild(i32 index) {
    if (index < 0) index = children.GetSize() - 1;
    if (index < 0 || index >= children.GetSize() || !children[index]) return;
    children[index]->parent = nullptr;
    children[index] = nullptr;
    if (index < filledSlots) filledSlots = index;
}

// This drops the last slot and the reference it holds; filledSlots is clamped on the next
// SetChild.
void CTokenNode::RemoveLastChild() {
    if (children.GetSize() > 0) children.SetSize(children.GetSize() - 1);
}

// Puts the first child in this node's place in its parent and drops any other children. Nothing
// happens without a parent or a first child.
void CTokenNode::Collapse() {
    CTokenNode* p = parent;
    if (!p || !GetChild(0)) return;
    for (i32 i = 0; i < p->children.GetSize(); ++i) {
        if (p->children[i].Get() != this) continue;
        // Keep this node alive until its children are gone.
        CRefPtr<CTokenNode> self(this);
        CRefPtr<CTokenNode> first(children[0]);
        p->children[i] = first;
        first->parent = p;
        children.SetSize(0);
        parent = nullptr;
        return;
    }
}

// The node takes this node's slot in the parent, and this node becomes its child at index (-1 for
// the first empty slot). self holds this node while the parent's slot is overwritten. Nothing
// happens without a parent.
void CTokenNode::InsertAbove(CTokenNode* node, i32 index) {
    CTokenNode* p = parent;
    if (!p) return;
    for (i32 i = 0; i < p->children.GetSize(); ++i) {
        if (p->children[i].Get() != this) continue;
        CRefPtr<CTokenNode> self(this);
        p->children[i] = node;
        node->parent = p;
        parent = nullptr;
        node->SetChild(this, index);
        return;
    }
}

// A node admits the new one below it when its priority is lower, or also when equal under right
// associativity. Otherwise the walk climbs to the highest ancestor that does not admit and inserts
// above it. Without an associativity, the node is inserted right above this one.
void CTokenNode::InsertByPriority(CTokenNode* node, i32 index, i32 assoc) {
    auto admits = [&](CTokenNode* x) {
        return assoc == eAssocLeft ? x->priority < node->priority : x->priority <= node->priority;
    };
    bool ordered = assoc == eAssocLeft || assoc == eAssocRight;
    if (ordered && admits(this)) {
        SetChild(node, index);
        return;
    }
    CTokenNode* l = this;
    CTokenNode* x = this;
    while (ordered && x && !admits(x)) {
        l = x;
        x = x->parent;
    }
    l->InsertAbove(node, index);
}

// The kinds end at the first 0. The nearest ancestor of kinds[0] is returned. Meeting a middle
// kind first returns that ancestor instead, and meeting the last kind first returns null. For
// example, with {A, B, C}, an ancestor of kind C below any A or B stops the search with null.
CTokenNode* FindParent(CTokenNode* node, std::initializer_list<i32> kinds) {
    const i32* k = kinds.begin();
    size_t n = 0;
    while (n < kinds.size() && k[n] != 0)
        ++n; // the list ends at a 0
    if (!node || n == 0) return nullptr;
    for (CTokenNode* a = node->parent; a; a = a->parent) {
        if (a->code == k[0]) return a;
        for (size_t j = 1; j < n; ++j) {
            if (a->code != k[j]) continue;
            return j + 1 < n ? a : nullptr;
        }
    }
    return nullptr;
}

CBlockNode::CBlockNode() : CTokenNode(eBlockInstruction, kNodeClass) {}
CBlockNode::~CBlockNode() = default;

CVariableList* CBlockNode::GetVariables() {
    if (!variables) variables = MakeRef<CVariableList>();
    return variables.Get();
}

// Yields null when no class encloses the node or the class's first child is not a block.
CVariable* FindStateVariable(CTokenNode* node) {
    CTokenNode* cls = FindParent(node, eClass);
    CBlockNode* block = cls ? NodeCast<CBlockNode>(cls->GetChild(0)) : nullptr;
    return block ? block->GetVariables()->Find("$State") : nullptr;
}

CConstantNode::CConstantNode(i32 value)
    : CTokenNode(eNumber, kNodeClass), constant(MakeRef<CConstant>(value)) {
    type = constant->type;
}

CConstantNode::CConstantNode(const char* text)
    : CTokenNode(eNumber, kNodeClass), constant(MakeRef<CConstant>(text)) {
    type = constant->type;
}

CConstantNode::~CConstantNode() = default;

CIdentifierNode::CIdentifierNode(CVariable* v) : CTokenNode(eText, kNodeClass), variable(v) {
    if (v) type = v->type;
}

CIdentifierNode::~CIdentifierNode() = default;

// There is one empty slot per event and per command of the base type.
CClassNode::CClassNode(const char* n, CType* b) : CTokenNode(eClass, kNodeClass), name(n), base(b) {
    if (b) {
        eventNodes.SetSize(static_cast<int>(b->GetEventCount()));
        commandNodes.SetSize(static_cast<int>(b->GetCommandCount()));
    }
}

CClassNode::~CClassNode() = default;

// Update only indexes functions added since the last call, so calling this before each lookup
// costs little when nothing was added.
void CClassNode::UpdateFunctionIndexes() {
    auto nameOf = [&](int i) -> const CSharedString* {
        CFunctionNode* g = functionNodes[i].Get();
        return g ? &g->name : nullptr;
    };
    functionsByName.Update(functionNodes.GetSize(), nameOf);
    functionsIgnoringCase.Update(functionNodes.GetSize(), nameOf);
}

// Returns 0, adding nothing, when a function of the same signature is already there. GetSignature
// caches the signature from the node's variables, so the parameters must be declared before the
// node is added.
int CClassNode::AddFunctionNode(CFunctionNode* node) {
    if (FindFunctionSignature(node->GetSignature())) return 0;
    PrepareGrowth(functionNodes, 1, kSmallListStep);
    functionNodes.Add(CRefPtr<CFunctionNode>(node));
    return 1;
}

// Names compare by the rule of functionsIgnoringCase; the earliest defined function of that name
// wins.
CFunctionNode* CClassNode::FindFunctionNode(const char* functionName) {
    UpdateFunctionIndexes();
    int at = functionsIgnoringCase.First(functionName);
    return at >= 0 ? functionNodes[at].Get() : nullptr;
}

CFunctionDecl* CClassNode::FindFunctionSignature(const CFunctionDecl* signature) {
    if (!signature) return nullptr;
    UpdateFunctionIndexes();
    // A signature names its function exactly, so only the nodes of that
    // exact name can match; they are tried in order of definition.
    for (int i = functionsByName.First(signature->name.GetText()); i >= 0;
         i = functionsByName.Next(i)) {
        CFunctionDecl* sig = functionNodes[i]->GetSignature();
        if (sig->IsSameSignature(signature)) return sig;
    }
    return nullptr;
}

CCommandNode::CCommandNode(const char* n) : CTokenNode(eCommand, kNodeClass), name(n) {}
CCommandNode::~CCommandNode() = default;

CVariableList* CCommandNode::GetVariables() {
    if (!variables) variables = MakeRef<CVariableList>();
    return variables.Get();
}

CEventNode::CEventNode(const char* n) : CTokenNode(eEvent, kNodeClass), name(n) {}
CEventNode::~CEventNode() = default;

CVariableList* CEventNode::GetVariables() {
    if (!variables) variables = MakeRef<CVariableList>();
    return variables.Get();
}

CFunctionNode::CFunctionNode(const char* n) : CTokenNode(eFunction, kNodeClass), name(n) {}
CFunctionNode::~CFunctionNode() = default;

CVariableList* CFunctionNode::GetVariables() {
    if (!variables) variables = MakeRef<CVariableList>();
    return variables.Get();
}

CFunctionDecl* CFunctionNode::GetSignature() {
    if (!signature) BuildSignature();
    return signature.Get();
}

// For example, two parameters give the list {int, type of the first, type of the second, null},
// the null ending it.
void CFunctionNode::BuildSignature() {
    i32 n = variables ? variables->GetCount() : 0;
    // {result, parameters..., end}: every script function returns an int.
    CArray<CType*> list;
    list.SetSize(n + 2);
    list[0] = SharedType(eTypeInt);
    for (i32 i = 0; i < n; ++i)
        list[i + 1] = variables->GetAt(i)->type.Get();
    list[n + 1] = nullptr;
    CRefPtr<CFunctionDecl> decl =
        MakeRef<CFunctionDecl>(name, static_cast<CType* const*>(list.GetData()));
    decl->isScript = 1;
    signature = decl;
}

CFunctionNameNode::CFunctionNameNode(CFunctionDecl* d)
    : CTokenNode(eFunctionName, kNodeClass), decl(d) {}
CFunctionNameNode::~CFunctionNameNode() = default;
