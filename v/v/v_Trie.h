#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace v {

// A byte-wise character trie of words.
class Trie {
public:
    struct Node {
        char character = 0;
        bool endOfWord = false;
        std::unordered_map<char, Node*> children;
        ~Node();
    };

    Trie();
    ~Trie();
    Trie(const Trie&) = delete;
    Trie& operator=(const Trie&) = delete;

    void Insert(const std::string& word);
    // Appends every stored word that begins with prefix; out is not emptied first.
    void Complete(const std::string& prefix, std::vector<std::string>& out) const;
    void Clear();

private:
    Node* root;
};

// Words a text area offers as completions; the area writes prefix and completions.
struct TextCompletionSource {
    Trie trie;
    std::string prefix;
    std::vector<std::string> completions;
};

} // namespace v
