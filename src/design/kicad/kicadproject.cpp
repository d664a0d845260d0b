#include "design/kicad/kicadproject.h"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace perechen::design::kicad {

namespace fs = std::filesystem;

namespace {

// Just enough JSON for a project file: every value is read (to find the
// end of what is skipped), only strings, arrays and objects are kept.
struct JsonMember;

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    std::string text;
    std::vector<Json> items;
    // Not a vector of pairs: some standard libraries instantiate the pair,
    // and with it this Json, while Json is still being declared.
    std::vector<JsonMember> members;

    const Json *member(std::string_view name) const;
};

struct JsonMember {
    std::string key;
    Json value;
};

const Json *Json::member(std::string_view name) const
{
    for (const JsonMember &m : members) {
        if (m.key == name)
            return &m.value;
    }
    return nullptr;
}

class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : mText(text)
    {
        if (mText.substr(0, 3) == "\xEF\xBB\xBF")
            mPos = 3;
    }

    bool document(Json &out)
    {
        if (!value(out, 0))
            return false;
        blanks();
        return mPos == mText.size() || fail("text after the end of the document");
    }

    std::string error() const { return mError + " (line " + std::to_string(line()) + ")"; }

private:
    // Deep enough for any project file, shallow enough for the stack.
    static constexpr int kMaxDepth = 64;

    bool fail(const std::string &why)
    {
        if (mError.empty())
            mError = why;
        return false;
    }

    int line() const
    {
        int n = 1;
        for (std::size_t i = 0; i < mPos && i < mText.size(); ++i)
            n += mText[i] == '\n' ? 1 : 0;
        return n;
    }

    void blanks()
    {
        while (mPos < mText.size()
               && (mText[mPos] == ' ' || mText[mPos] == '\t' || mText[mPos] == '\n' || mText[mPos] == '\r'))
            ++mPos;
    }

    bool word(std::string_view w)
    {
        if (mText.substr(mPos, w.size()) != w)
            return fail("an unknown word");
        mPos += w.size();
        return true;
    }

    static void appendUtf8(std::string &out, std::uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool hex4(std::uint32_t &out)
    {
        if (mPos + 4 > mText.size())
            return fail("a broken \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = mText[mPos++];
            out <<= 4;
            if (h >= '0' && h <= '9')
                out |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                out |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                out |= static_cast<std::uint32_t>(h - 'A' + 10);
            else
                return fail("a broken \\u escape");
        }
        return true;
    }

    bool string(std::string &out)
    {
        ++mPos; // the opening quote
        for (;;) {
            if (mPos >= mText.size())
                return fail("a string without its closing quote");
            const char c = mText[mPos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (mPos >= mText.size())
                return fail("a string without its closing quote");
            const char e = mText[mPos++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t c1 = 0;
                if (!hex4(c1))
                    return false;
                if (c1 >= 0xD800 && c1 < 0xDC00 && mText.substr(mPos, 2) == "\\u") {
                    mPos += 2;
                    std::uint32_t c2 = 0;
                    if (!hex4(c2))
                        return false;
                    if (c2 < 0xDC00 || c2 >= 0xE000)
                        return fail("a broken surrogate pair");
                    c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                }
                appendUtf8(out, c1);
                break;
            }
            default:
                return fail("an unknown escape in a string");
            }
        }
    }

    bool value(Json &out, int depth)
    {
        if (depth > kMaxDepth)
            return fail("lists nested too deep");
        blanks();
        if (mPos >= mText.size())
            return fail("the document ends early");
        const char c = mText[mPos];
        if (c == '"') {
            out.kind = Json::Kind::String;
            return string(out.text);
        }
        if (c == '{') {
            out.kind = Json::Kind::Object;
            ++mPos;
            blanks();
            if (mPos < mText.size() && mText[mPos] == '}') {
                ++mPos;
                return true;
            }
            for (;;) {
                blanks();
                if (mPos >= mText.size() || mText[mPos] != '"')
                    return fail("an object member without its quoted name");
                std::string key;
                if (!string(key))
                    return false;
                blanks();
                if (mPos >= mText.size() || mText[mPos] != ':')
                    return fail("an object member without its ':'");
                ++mPos;
                Json member;
                if (!value(member, depth + 1))
                    return false;
                out.members.push_back({std::move(key), std::move(member)});
                blanks();
                if (mPos < mText.size() && mText[mPos] == ',') {
                    ++mPos;
                    continue;
                }
                if (mPos < mText.size() && mText[mPos] == '}') {
                    ++mPos;
                    return true;
                }
                return fail("an object without its closing '}'");
            }
        }
        if (c == '[') {
            out.kind = Json::Kind::Array;
            ++mPos;
            blanks();
            if (mPos < mText.size() && mText[mPos] == ']') {
                ++mPos;
                return true;
            }
            for (;;) {
                Json item;
                if (!value(item, depth + 1))
                    return false;
                out.items.push_back(std::move(item));
                blanks();
                if (mPos < mText.size() && mText[mPos] == ',') {
                    ++mPos;
                    continue;
                }
                if (mPos < mText.size() && mText[mPos] == ']') {
                    ++mPos;
                    return true;
                }
                return fail("an array without its closing ']'");
            }
        }
        if (c == 't' || c == 'f') {
            out.kind = Json::Kind::Bool;
            return word(c == 't' ? "true" : "false");
        }
        if (c == 'n')
            return word("null");
        if (c == '-' || (c >= '0' && c <= '9')) {
            out.kind = Json::Kind::Number;
            const std::size_t begin = mPos;
            while (mPos < mText.size()
                   && (std::string_view("+-.eE").find(mText[mPos]) != std::string_view::npos
                       || (mText[mPos] >= '0' && mText[mPos] <= '9')))
                ++mPos;
            out.text = std::string(mText.substr(begin, mPos - begin));
            return true;
        }
        return fail(std::string("an unexpected '") + c + "'");
    }

    std::string_view mText;
    std::size_t mPos = 0;
    std::string mError;
};

std::string normalised(const std::string &path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

} // namespace

bool samePath(const std::string &a, const std::string &b)
{
    return normalised(a) == normalised(b);
}

bool readProject(const std::string &path, const ProjectReader &read, Project &out, std::string *error)
{
    const auto refuse = [&](const std::string &why) {
        if (error != nullptr)
            *error = path + ": " + why;
        return false;
    };
    out = {};
    out.path = path;
    std::string bytes;
    std::string why;
    if (!read(path, bytes, &why)) {
        if (error != nullptr)
            *error = why;
        return false;
    }
    Json doc;
    JsonReader reader(bytes);
    if (!reader.document(doc))
        return refuse("not a KiCad project file: " + reader.error());
    if (doc.kind != Json::Kind::Object)
        return refuse("not a KiCad project file: it is no JSON object");
    const fs::path folder = fs::path(path).parent_path();
    const Json *schematic = doc.member("schematic");
    if (schematic != nullptr && schematic->kind == Json::Kind::Object) {
        if (const Json *sheets = schematic->member("top_level_sheets"); sheets != nullptr) {
            if (sheets->kind != Json::Kind::Array)
                return refuse("\"top_level_sheets\" is not a list");
            for (const Json &sheet : sheets->items) {
                const Json *file = sheet.member("filename");
                const Json *uuid = sheet.member("uuid");
                if (file == nullptr || file->kind != Json::Kind::String || file->text.empty())
                    return refuse("a top-level sheet without its \"filename\"");
                Root root;
                root.path = (folder / fs::path(file->text)).lexically_normal().string();
                if (uuid != nullptr && uuid->kind == Json::Kind::String)
                    root.uuid = uuid->text;
                out.roots.push_back(std::move(root));
            }
        }
        if (const Json *variants = schematic->member("variants"); variants != nullptr) {
            if (variants->kind != Json::Kind::Array)
                return refuse("\"variants\" is not a list");
            for (const Json &variant : variants->items) {
                const Json *name = variant.member("name");
                if (name == nullptr || name->kind != Json::Kind::String || name->text.empty())
                    return refuse("a variant without its \"name\"");
                VariantName v;
                v.name = name->text;
                if (const Json *d = variant.member("description"); d != nullptr && d->kind == Json::Kind::String)
                    v.description = d->text;
                out.variants.push_back(std::move(v));
            }
        }
    }
    if (out.roots.empty()) {
        fs::path root = fs::path(path);
        root.replace_extension(".kicad_sch");
        out.roots.push_back({root.lexically_normal().string(), {}});
    }
    return true;
}

std::string projectBeside(const std::string &schematic)
{
    const fs::path file(schematic);
    fs::path own = file;
    own.replace_extension(".kicad_pro");
    std::error_code ec;
    if (fs::is_regular_file(own, ec))
        return own.string();
    std::string only;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".kicad_pro" || !it->is_regular_file(ec))
            continue;
        if (!only.empty())
            return {};
        only = it->path().string();
    }
    return only;
}

} // namespace perechen::design::kicad
