#pragma once

#include <string>
#include <utility>
#include <vector>

// A small strict JSON reader for the stations' status files, with no
// library beyond the C++ standard one, so the fleet page can be made on
// any server. Text must be UTF-8; nesting is limited; anything that is
// not exactly JSON is an error with its byte offset.
namespace fleet {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool b = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member `key` of an object, or nullptr.
    const JsonValue* Find(const std::string& key) const;
    // The member as text / a whole number, or `fallback` when it is missing
    // or of another type.
    std::string String(const std::string& key, const std::string& fallback = {}) const;
    long long Integer(const std::string& key, long long fallback = 0) const;
};

// Parses `text`; false with a reason in `error` when it is not JSON.
bool ParseJson(const std::string& text, JsonValue& out, std::string& error);

}  // namespace fleet
