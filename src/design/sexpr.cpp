#include "design/sexpr.h"

namespace perechen::design::sexpr {

std::string unquote(const Atom &a)
{
    if (!a.quoted)
        return std::string(a.raw);
    std::string out;
    const std::string_view s = a.raw.substr(1, a.raw.size() - 2);
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\':
            case '"': out += e; break;
            default:
                out += '\\';
                out += e;
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

const Node *Tree::child(const Node &n, std::string_view keyword) const
{
    for (const std::size_t c : n.children) {
        if (nodes[c].keyword == keyword)
            return &nodes[c];
    }
    return nullptr;
}

std::string Tree::childText(const Node &n, std::string_view keyword) const
{
    const Node *c = child(n, keyword);
    return c != nullptr && !c->atoms.empty() ? unquote(c->atoms[0]) : std::string();
}

bool Tree::parse(std::string_view t, const std::string &name, std::string *error)
{
    const auto fail = [&](int line, const std::string &what) {
        if (error != nullptr)
            *error = name + ": line " + std::to_string(line) + ": " + what;
        return false;
    };
    nodes.clear();
    std::vector<std::size_t> stack;
    int line = 1;
    bool rootClosed = false;
    std::size_t i = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '\0')
            return fail(line, "a NUL byte: the file is damaged");
        if (rootClosed)
            return fail(line, "text after the end of the schematic");
        if (c == '(') {
            std::size_t e = i + 1;
            while (e < t.size() && !isBlank(t[e]) && t[e] != '(' && t[e] != ')' && t[e] != '"')
                ++e;
            if (e == i + 1)
                return fail(line, "a list without its keyword");
            Node n;
            n.keyword = t.substr(i + 1, e - i - 1);
            n.span.begin = i;
            n.line = line;
            const std::size_t index = nodes.size();
            if (!stack.empty())
                nodes[stack.back()].children.push_back(index);
            nodes.push_back(std::move(n));
            stack.push_back(index);
            i = e;
        } else if (c == ')') {
            if (stack.empty())
                return fail(line, "a closing parenthesis without its list");
            nodes[stack.back()].span.end = i + 1;
            stack.pop_back();
            rootClosed = stack.empty();
            ++i;
        } else {
            if (stack.empty())
                return fail(line, "text outside any list");
            Atom a;
            a.span.begin = i;
            if (c == '"') {
                const int startLine = line;
                std::size_t e = i + 1;
                while (e < t.size() && t[e] != '"') {
                    if (t[e] == '\\' && e + 1 < t.size())
                        ++e;
                    if (t[e] == '\n')
                        ++line;
                    ++e;
                }
                if (e >= t.size())
                    return fail(startLine, "a text opened here is not closed: the file is truncated");
                a.quoted = true;
                i = e + 1;
            } else {
                std::size_t e = i;
                while (e < t.size() && !isBlank(t[e]) && t[e] != '(' && t[e] != ')' && t[e] != '\0')
                    ++e;
                i = e;
            }
            a.span.end = i;
            a.raw = t.substr(a.span.begin, a.span.end - a.span.begin);
            nodes[stack.back()].atoms.push_back(a);
        }
    }
    if (!stack.empty()) {
        const Node &open = nodes[stack.back()];
        return fail(open.line, "the list (" + std::string(open.keyword)
                                   + " opened here is not closed: the file is truncated");
    }
    if (nodes.empty())
        return fail(line, "no list at all: the file is empty or truncated");
    return true;
}

} // namespace perechen::design::sexpr
