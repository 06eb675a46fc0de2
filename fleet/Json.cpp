/*
 * Parses JSON by recursive descent into a tree of JsonValue and looks members up in it. ParseJson
 * runs one Parser over the text: Document reads a single Value, which calls Object and Array, and
 * these call Value again for their contents. The methods share the position m_pos, and each leaves
 * it just past what it accepted. A failure returns false through every level while m_error keeps
 * the reason, and out may then hold a partial tree. The lookups are lenient where the parser is
 * strict, answering a missing or mistyped member with the fallback.
 */
#include "fleet/Json.h"

#include <cmath>
#include <cstdlib>

namespace fleet {
namespace {

// Bounds the recursion, and with it the call stack, whatever the input. The outermost value has
// depth 0, so a value inside 64 containers is accepted and one inside 65 is refused.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool Document(JsonValue& out, std::string& error)
    {
        Space();
        // After the value only white space may follow. For "{} x" the value itself succeeds,
        // m_error is empty, and the message becomes "unexpected text at byte 3".
        if (!Value(out, 0) || (Space(), m_pos != m_text.size())) {
            if (m_error.empty())
                m_error = "unexpected text";
            error = m_error + " at byte " + std::to_string(m_pos);
            return false;
        }
        return true;
    }

private:
    bool Fail(const char* why)
    {
        // The first reason wins because it is the most exact: when String fails on a bad escape in
        // a key, Object calls Fail again with its own, vaguer message.
        if (m_error.empty())
            m_error = why;
        return false;
    }
    void Space()
    {
        while (m_pos < m_text.size()
               && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    bool Literal(const char* word)
    {
        const std::string w(word);
        // compare stops at the end of the text, so a cut-off "tru" is simply a mismatch. Letters
        // after the word are left for the caller to refuse.
        if (m_text.compare(m_pos, w.size(), w) != 0)
            return Fail("unknown word");
        m_pos += w.size();
        return true;
    }
    bool Value(JsonValue& out, int depth)
    {
        if (depth > kMaxDepth)
            return Fail("nested too deeply");
        if (m_pos >= m_text.size())
            return Fail("unexpected end");
        // The first byte alone decides the type. Whatever starts no other kind goes to Number,
        // which reports it as an unexpected character.
        switch (m_text[m_pos]) {
        case '{': return Object(out, depth);
        case '[': return Array(out, depth);
        case '"': out.type = JsonValue::Type::String; return String(out.text);
        case 't':
            out.type = JsonValue::Type::Bool;
            out.b = true;
            return Literal("true");
        case 'f':
            out.type = JsonValue::Type::Bool;
            out.b = false;
            return Literal("false");
        case 'n': out.type = JsonValue::Type::Null; return Literal("null");
        default: return Number(out);
        }
    }
    bool Object(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::Object;
        ++m_pos;
        Space();
        // The empty object is settled before the loop, so inside the loop a member is required
        // after each comma and {"a":1,} is refused.
        if (m_pos < m_text.size() && m_text[m_pos] == '}')
            return ++m_pos, true;
        for (;;) {
            Space();
            std::string key;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !String(key))
                return Fail("expected a member name");
            Space();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return Fail("expected ':'");
            ++m_pos;
            Space();
            JsonValue value;
            if (!Value(value, depth + 1))
                return false;
            // Repeated names are all kept in the order read; Find returns the first of them.
            out.members.emplace_back(std::move(key), std::move(value));
            Space();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '}')
                return ++m_pos, true;
            return Fail("expected ',' or '}'");
        }
    }
    bool Array(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::Array;
        ++m_pos;
        Space();
        if (m_pos < m_text.size() && m_text[m_pos] == ']')
            return ++m_pos, true;
        for (;;) {
            Space();
            JsonValue value;
            // A trailing comma fails here: in [1,] the ']' reaches Number, which cannot start with
            // it.
            if (!Value(value, depth + 1))
                return false;
            out.items.push_back(std::move(value));
            Space();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == ']')
                return ++m_pos, true;
            return Fail("expected ',' or ']'");
        }
    }
    static void Utf8(unsigned code, std::string& out)
    {
        // The code point's size sets the number of bytes, the lead byte taking the top bits and
        // each later byte six more: 0x4E2D becomes E4 B8 AD. String has dealt with surrogates
        // before calling this.
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    bool Hex4(unsigned& code)
    {
        // Checked once up front, so the loop can read four bytes without testing for the end.
        if (m_pos + 4 > m_text.size())
            return Fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= unsigned(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }
    // One UTF-8 sequence starting at m_pos, checked and copied.
    bool CopyUtf8(std::string& out)
    {
        const auto lead = static_cast<unsigned char>(m_text[m_pos]);
        // The lead byte's high bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A
        // continuation byte in lead position gives -1 and is refused. The bound is tested before
        // the following bytes are read.
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || m_pos + size_t(extra) >= m_text.size())
            return Fail("not UTF-8");
        for (int i = 1; i <= extra; ++i)
            if ((static_cast<unsigned char>(m_text[m_pos + size_t(i)]) & 0xC0) != 0x80)
                return Fail("not UTF-8");
        out.append(m_text, m_pos, size_t(extra) + 1);
        m_pos += size_t(extra) + 1;
        return true;
    }
    bool String(std::string& out)
    {
        // Callers have already seen the quote at m_pos. Text is appended to out, so they pass in
        // an empty string.
        ++m_pos;  // the opening quote
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"')
                return ++m_pos, true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and all
            // non-ASCII text would be refused here.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("control character in a string");
            if (c != '\\') {
                if (!CopyUtf8(out))
                    return false;
                continue;
            }
            // A backslash as the very last byte leaves the loop and is reported as an unterminated
            // string.
            if (++m_pos >= m_text.size())
                break;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned low = 0;
                    if (m_text.compare(m_pos, 2, "\\u") != 0 || (m_pos += 2, !Hex4(low)) || low < 0xDC00
                        || low > 0xDFFF)
                        return Fail("lone surrogate");
                    // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return Fail("lone surrogate");
                }
                Utf8(code, out);
                break;
            }
            default: return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }
    bool Number(JsonValue& out)
    {
        const size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        // Returns how many digits it passed, so that each part of the number can insist on at
        // least one.
        auto digits = [&] {
            const size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos - from;
        };
        // A leading zero stands alone: in "012" only the 0 is taken, and the caller then refuses
        // the rest.
        if (m_pos < m_text.size() && m_text[m_pos] == '0')
            ++m_pos;
        else if (digits() == 0)
            return Fail("unexpected character");
        if (m_pos < m_text.size() && m_text[m_pos] == '.' && (++m_pos, digits() == 0))
            return Fail("bad number");
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            if (digits() == 0)
                return Fail("bad number");
        }
        out.type = JsonValue::Type::Number;
        // strtod accepts more than JSON does, such as hex and "inf", so it is given only the
        // stretch checked above. A value like 1e999 overflows to infinity and is refused.
        out.number = std::strtod(m_text.substr(start, m_pos - start).c_str(), nullptr);
        if (!std::isfinite(out.number))
            return Fail("number out of range");
        return true;
    }

    // Held by reference, so the text must outlive the parser; ParseJson uses the parser within a
    // single expression.
    const std::string& m_text;
    size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

const JsonValue* JsonValue::Find(const std::string& key) const
{
    if (type != Type::Object)
        return nullptr;
    for (const auto& [name, value] : members)
        if (name == key)
            return &value;
    return nullptr;
}

std::string JsonValue::String(const std::string& key, const std::string& fallback) const
{
    const JsonValue* v = Find(key);
    return v && v->type == Type::String ? v->text : fallback;
}

long long JsonValue::Integer(const std::string& key, long long fallback) const
{
    const JsonValue* v = Find(key);
    // The range is checked before the cast because converting a double that does not fit is
    // undefined. 9e15 lies just under 2^53, so whole numbers up to it are held exactly. A fraction
    // is cut toward zero: 2.9 gives 2.
    if (!v || v->type != Type::Number || v->number < -9e15 || v->number > 9e15)
        return fallback;
    return static_cast<long long>(v->number);
}

bool ParseJson(const std::string& text, JsonValue& out, std::string& error)
{
    // Clears a reused value first, since Object and Array only append. On success error is left
    // untouched.
    out = JsonValue();
    return Parser(text).Document(out, error);
}

}  // namespace fleet
