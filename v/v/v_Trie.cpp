/*
 * Stores words as a tree of char-keyed nodes, each marking whether a word ends there. Insert
 * creates the missing nodes along a word. Complete follows the prefix, then Collect gathers every
 * word below it using an explicit stack; the node destructor frees subtrees with a list. The order
 * of completions follows unordered_map iteration and is unspecified.
 */
#include "v/v_Trie.h"

namespace v {

namespace {

void Collect(const Trie::Node* node, std::string& word, std::vector<std::string>& out) {
    // Iterative walk, so a long word cannot exhaust the stack.
    struct Frame {
        const Trie::Node* node;
        std::unordered_map<char, Trie::Node*>::const_iterator next;
        size_t length;
    };
    // The prefix itself counts when it is a stored word. An empty prefix starts at the root and
    // yields all words.
    if (node->endOfWord) out.push_back(word);
    std::vector<Frame> stack{{node, node->children.begin(), word.size()}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.node->children.end()) {
            stack.pop_back();
            continue;
        }
        const Trie::Node* child = f.next->second;
        // Advanced before the push_back below, which may reallocate the stack and leave f
        // dangling.
        ++f.next;
        // Each frame holds the word's length at its node. From the "ca" frame (length 2), after
        // "cat", the word is cut back to "ca" before the next child is appended.
        word.resize(f.length);
        word.push_back(child->character);
        if (child->endOfWord) out.push_back(word);
        stack.push_back({child, child->children.begin(), word.size()});
    }
}

} // namespace

Trie::Node::~Node() {
    // Deletes the subtree without recursion.
    std::vector<Node*> pending;
    for (auto& c : children) pending.push_back(c.second);
    // Emptied maps let each delete n run a destructor with nothing left to walk.
    children.clear();
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        for (auto& c : n->children) pending.push_back(c.second);
        n->children.clear();
        delete n;
    }
}

Trie::Trie() : root(new Node()) {}

Trie::~Trie() { delete root; }

void Trie::Insert(const std::string& word) {
    Node* node = root;
    for (char ch : word) {
        auto it = node->children.find(ch);
        if (it == node->children.end()) {
            Node* n = new Node();
            n->character = ch;
            it = node->children.emplace(ch, n).first;
        }
        node = it->second;
    }
    // Inserting a word twice changes nothing.
    node->endOfWord = true;
}

void Trie::Complete(const std::string& prefix, std::vector<std::string>& out) const {
    const Node* node = root;
    for (char ch : prefix) {
        auto it = node->children.find(ch);
        // An unknown prefix leaves out unchanged.
        if (it == node->children.end()) return;
        node = it->second;
    }
    std::string word = prefix;
    Collect(node, word, out);
}

void Trie::Clear() {
    delete root;
    root = new Node();
}

} // namespace v
