#pragma once
// The tree as it stands, for the page's outline and traversals: JSON, each
// node {"key", "left", "right", "height", "balance"}, an empty link null.
// The balance is the node's own where it keeps one, as the picture shows it.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/charset.hpp"

namespace web {

template <class NodeT>
int appendTreeJson(std::string& out, const NodeT* n) {
    if (n == nullptr) {
        out += "null";
        return 0;
    }
    std::size_t length = 0;
    while (length < NodeT::keyLength && n->key[length] != 0) ++length;
    out += "{\"key\":\"";
    const std::string_view codes(reinterpret_cast<const char*>(n->key.data()), length);
    for (char c : platform::Charset::utf8().textOf(codes)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += "\",\"left\":";
    const int left = appendTreeJson(out, n->left);
    out += ",\"right\":";
    const int right = appendTreeJson(out, n->right);
    int balance = right - left;
    if constexpr (requires { n->balance; }) balance = n->balance;
    const int height = 1 + std::max(left, right);
    out += ",\"height\":" + std::to_string(height) + ",\"balance\":" + std::to_string(balance) + "}";
    return height;
}

}  // namespace web
