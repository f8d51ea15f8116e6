// Minimal JSON text for the --json outputs. Texts are 8-bit: bytes from 0x80 up are written
// as the code points of the same value (Latin-1), so the output is always valid JSON.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string JsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? "," : "") + JsonString(items[i]);
    }
    return out + "]";
}

// An object built member by member; values are JSON texts already.
class JsonObject {
  public:
    JsonObject& Add(std::string_view name, const std::string& json) {
        text_ += (text_.size() > 1 ? "," : "") + JsonString(name) + ":" + json;
        return *this;
    }
    JsonObject& AddText(std::string_view name, std::string_view value) {
        return Add(name, JsonString(value));
    }
    JsonObject& AddNumber(std::string_view name, int64_t value) {
        return Add(name, std::to_string(value));
    }
    JsonObject& AddBool(std::string_view name, bool value) {
        return Add(name, value ? "true" : "false");
    }
    std::string Text() const { return text_ + "}"; }

  private:
    std::string text_ = "{";
};
