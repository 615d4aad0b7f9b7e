#pragma once
// The syntax tree. Nodes are counted references downwards and raw links up;
// each records the class it was made as, so that NodeCast checks a downcast
// without run-time type information. Walks use an explicit list, since
// expressions may nest deeper than the machine stack allows.
#include "array.h"
#include "nameindex.h"
#include "pool.h"
#include "refcounted.h"
#include "sharedstring.h"
#include "token.h"

#include <initializer_list>

class CType;
class CVariable;
class CVariableList;
class CConstant;
class CFunctionDecl;
class CLabelList;

class CTokenNode;

// The child slots of a node. Nearly every node has at most two children, so
// two slots lie in the node itself and only a longer list takes storage of
// its own, which doubles as it grows. Slots past the count are null.
class CChildSlots {
  public:
    CChildSlots() = default;
    CChildSlots(const CChildSlots&) = delete;
    CChildSlots& operator=(const CChildSlots&) = delete;
    ~CChildSlots() {
        // Most nodes have their slots inline: release them here, in order,
        // without the general resize.
        if (data == inlineSlots) {
            for (i32 i = 0; i < count; ++i)
                inlineSlots[i] = nullptr;
            count = 0;
        } else {
            Resize(0);
        }
    }

    i32 GetSize() const { return count; }
    i32 GetCapacity() const { return capacity; }
    CRefPtr<CTokenNode>& operator[](i32 i) { return data[i]; }
    const CRefPtr<CTokenNode>& operator[](i32 i) const { return data[i]; }
    // Adds null slots, or drops (and releases) the last ones; an empty list
    // gives its storage back.
    void SetSize(i32 size) {
        // The slots past the count are null already.
        if (size > count && size <= capacity)
            count = size;
        else
            Resize(size);
    }

  private:
    void Resize(i32 size);
    static constexpr i32 kInline = 2;
    CRefPtr<CTokenNode>* data = inlineSlots;
    i32 count = 0;
    i32 capacity = kInline;
    CRefPtr<CTokenNode> inlineSlots[kInline];
};

// The classes of the tree's nodes: each node records the class it was made
// as, so that NodeCast can check a downcast without run-time type lookups.
enum ENodeClass : u8 {
    eNodePlain,
    eNodeBlock,
    eNodeState,
    eNodeConstant,
    eNodeIdentifier,
    eNodeClass,
    eNodeCommand,
    eNodeEvent,
    eNodeFunction,
    eNodeFunctionName,
};

// A node of the syntax tree. Its kind is a token code; children are counted
// references, the parent link is raw (ownership runs downwards only).
class CTokenNode : public CRefCounted {
  public:
    explicit CTokenNode(i32 code) : CTokenNode(code, eNodePlain) {}
    ~CTokenNode() override;
    // Nodes are made by the million and their constructors set every
    // member, so the pool need not clear the cell first. The class node,
    // one per source and holding other layers' containers, takes a cleared
    // cell as before.
    static void* operator new(size_t size) { return PoolAllocUncleared(size); }
    static void operator delete(void* p, size_t size) { PoolFree(p, size); }

    void SetChild(CTokenNode* child, i32 index);
    void ClearChild(i32 index);
    void RemoveLastChild();
    void Collapse();
    void InsertAbove(CTokenNode* node, i32 index);
    CTokenNode* GetChild(i32 index) const {
        return index >= 0 && index < children.GetSize() ? children[index].Get() : nullptr;
    }
    i32 GetChildCount() const { return children.GetSize(); }
    void InsertByPriority(CTokenNode* node, i32 index, i32 associativity);

    // Expression typing and tree passes.
    CType* GetType();
    int IsLValue();
    void Optimize();

    i32 code;
    CTokenNode* parent = nullptr;
    CChildSlots children;
    i32 priority;
    CRefPtr<CType> type;
    const ENodeClass nodeClass;

  protected:
    CTokenNode(i32 code, ENodeClass nodeClass);

  private:
    // Every slot below it holds a child, so the search for the first empty
    // slot starts here (it may exceed the slots after the array shrank).
    i32 filledSlots = 0;
};

// The nodes that a walk over a subtree has yet to visit (or has met, in
// order). The first ones lie in the list itself, so that a walk over a small
// subtree takes no heap block; a longer list doubles its storage.
class CNodeList {
  public:
    CNodeList() = default;
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;
    ~CNodeList();
    void Add(CTokenNode* n) {
        if (count == capacity) Grow();
        data[count++] = n;
    }
    // The last node, which leaves the list; the list must not be empty.
    CTokenNode* TakeLast() { return data[--count]; }
    i32 GetSize() const { return count; }
    CTokenNode* operator[](i32 i) const { return data[i]; }

  private:
    void Grow();
    static constexpr i32 kInline = 32;
    CTokenNode* inlineNodes[kInline];
    CTokenNode** data = inlineNodes;
    i32 count = 0;
    i32 capacity = kInline;
};

// Whether pred holds for a node of the subtree, root included. Walks with an
// explicit list: expressions may nest deeply.
template <class P> bool AnyNodeIn(CTokenNode* root, P pred) {
    CNodeList pending;
    pending.Add(root);
    while (pending.GetSize() > 0) {
        CTokenNode* n = pending.TakeLast();
        if (!n) continue;
        if (pred(n)) return true;
        for (i32 i = 0; i < n->GetChildCount(); ++i)
            pending.Add(n->GetChild(i));
    }
    return false;
}

// The node as a T when it was made as one, else null (as dynamic_cast).
template <class T> T* NodeCast(CTokenNode* n) {
    return n && n->nodeClass == T::kNodeClass ? static_cast<T*>(n) : nullptr;
}

// The nearest proper ancestor whose code is listed; the last listed code is a
// boundary when more than one is given (meeting it gives null). The list
// may end with a 0.
CTokenNode* FindParent(CTokenNode* node, std::initializer_list<i32> kinds);
template <class... K> CTokenNode* FindParent(CTokenNode* node, K... kinds) {
    return FindParent(node, {static_cast<i32>(kinds)...});
}

class CBlockNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeBlock;
    CBlockNode();
    ~CBlockNode() override;
    CVariableList* GetVariables();
    // The code generator's labels of the block, a CLabelList the model only
    // holds: the code generator, which knows the class, reads and sets it.
    template <class L = CLabelList> L* GetLabels() const { return static_cast<L*>(labels.Get()); }
    template <class L = CLabelList> void SetLabels(L* l) { labels = l; }
    CRefPtr<CVariableList> variables;
    CRefPtr<CRefCounted> labels;
};

// The variable "$State" of the class around node, or null.
CVariable* FindStateVariable(CTokenNode* node);

class CStateNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeState;
    explicit CStateNode(i32 index) : CTokenNode(eState, kNodeClass), stateIndex(index) {}
    i32 stateIndex;
};

class CConstantNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeConstant;
    explicit CConstantNode(i32 value);
    explicit CConstantNode(const char* text);
    ~CConstantNode() override;
    CRefPtr<CConstant> constant;
};

class CIdentifierNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeIdentifier;
    explicit CIdentifierNode(CVariable* variable);
    ~CIdentifierNode() override;
    CRefPtr<CVariable> variable;
    CRefPtr<CVariable> object;
};

class CEventNode;
class CCommandNode;
class CFunctionNode;

class CClassNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeClass;
    POOLED_OBJECT
    CClassNode(const char* name, CType* base);
    ~CClassNode() override;
    int AddFunctionNode(CFunctionNode* node);
    // The first function node, in order of definition, whose name equals
    // name with ASCII letters compared without case; null if none.
    CFunctionNode* FindFunctionNode(const char* name);
    // The signature of the first function node whose signature is the same
    // as signature (exact name, agreeing parameters); null if none.
    CFunctionDecl* FindFunctionSignature(const CFunctionDecl* signature);
    CSharedString name;
    CArray<CRefPtr<CEventNode>> eventNodes;
    CArray<CRefPtr<CCommandNode>> commandNodes;
    CArray<CRefPtr<CFunctionNode>> functionNodes;
    CRefPtr<CType> base;

  private:
    void UpdateFunctionIndexes();
    CNameIndex functionsByName;
    CNameIndex functionsIgnoringCase{true};
};

class CCommandNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeCommand;
    explicit CCommandNode(const char* name);
    ~CCommandNode() override;
    CVariableList* GetVariables();
    CSharedString name;
    CRefPtr<CVariableList> variables;
    i32 slot = -1;
    CSharedString buttonText;
    u32 buttonTextId = 0;
    CRefPtr<CVariable> buttonEnum;
    CSharedString description;
    u32 descriptionId = 0;
    i32 commandPriority = 128;
    u32 commandFlags = 0; // bit 0 hotkey, bit 1 hidden
    u32 optionsSeen = 0;  // bit 0 description, 1 button, 2 priority, 3 hotkey, 4 hidden
};

class CEventNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeEvent;
    explicit CEventNode(const char* name);
    ~CEventNode() override;
    CVariableList* GetVariables();
    CRefPtr<CVariableList> variables;
    CSharedString name;
    i32 slot = -1;
};

class CFunctionNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeFunction;
    explicit CFunctionNode(const char* name);
    ~CFunctionNode() override;
    CVariableList* GetVariables();
    CFunctionDecl* GetSignature();
    void BuildSignature();
    CRefPtr<CVariableList> variables;
    CSharedString name;
    CRefPtr<CFunctionDecl> signature;
};

class CFunctionNameNode : public CTokenNode {
  public:
    static constexpr ENodeClass kNodeClass = eNodeFunctionName;
    explicit CFunctionNameNode(CFunctionDecl* decl);
    ~CFunctionNameNode() override;
    CRefPtr<CFunctionDecl> decl;
    CRefPtr<CVariable> object;
    u32 isClassFunction = 0;
};

// Told of each state, event, function and command as soon as the parser has
// read it whole, while it still hangs in the tree under its class.
class CRoutineSink {
  public:
    virtual ~CRoutineSink() = default;
    virtual void RoutineRead(CTokenNode* routine) = 0;
    // Told after each statement of a routine's body block: the statement
    // just read, if any, is the block's last child. It may be taken out of
    // the tree.
    virtual void StatementRead(CTokenNode* /*body*/) {}
};
