#include "plain_json.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace backend {

namespace {

// A reader that gives up at the first thing it does not know. Nothing it accepts reads otherwise
// in Json::parse; whatever it declines goes there whole.
class PlainReader {
public:
    PlainReader(std::string_view text, int maxDepth)
        : _at(text.data()), _end(text.data() + text.size()), _maxDepth(maxDepth)
    {
    }

    bool document(Json& value)
    {
        skipBlanks();
        if (!readValue(value, 0)) return false;
        skipBlanks();
        return _at == _end;
    }

private:
    bool readValue(Json& value, int depth)
    {
        if (_at == _end) return false;
        switch (*_at) {
        case '{': return readObject(value, depth + 1);
        case '[': return readArray(value, depth + 1);
        case '"': {
            std::string text;
            if (!readString(text)) return false;
            value = std::move(text);
            return true;
        }
        case 't': return readWord("true", value, true);
        case 'f': return readWord("false", value, false);
        case 'n': return readWord("null", value, nullptr);
        default: return readNumber(value);
        }
    }

    // The members gather on a stack shared by every level and move into an object of their exact
    // size at the end: an object's pairs have a const key, so a growing object copies them whole.
    bool readObject(Json& value, int depth)
    {
        if (depth > _maxDepth) return false;
        ++_at;
        const std::size_t first = _members.size();
        if (_members.capacity() == 0) _members.reserve(32); // a sale and one of its lines
        skipBlanks();
        if (!take('}')) {
            while (true) {
                std::string key;
                if (_at == _end || *_at != '"' || !readString(key)) return false;
                skipBlanks();
                if (!take(':')) return false;
                skipBlanks();
                Json member;
                if (!readValue(member, depth)) return false;
                // As Json::parse: a repeated key keeps its first place and takes the later value.
                auto at = _members.begin() + std::ptrdiff_t(first);
                while (at != _members.end() && at->first != key) ++at;
                if (at == _members.end()) _members.emplace_back(std::move(key), std::move(member));
                else at->second = std::move(member);
                skipBlanks();
                if (take('}')) break;
                if (!take(',')) return false;
                skipBlanks();
            }
        }
        Json::object_t object;
        object.reserve(_members.size() - first);
        for (auto at = _members.begin() + std::ptrdiff_t(first); at != _members.end(); ++at)
            object.emplace_back(std::move(at->first), std::move(at->second));
        _members.resize(first);
        value = std::move(object);
        return true;
    }

    bool readArray(Json& value, int depth)
    {
        if (depth > _maxDepth) return false;
        ++_at;
        value = Json::array();
        skipBlanks();
        if (take(']')) return true;
        while (true) {
            value.push_back(nullptr);
            if (!readValue(value.back(), depth)) return false;
            skipBlanks();
            if (take(']')) return true;
            if (!take(',')) return false;
            skipBlanks();
        }
    }

    // Printable ASCII only: escapes, control characters and UTF-8 are Json::parse's to check.
    bool readString(std::string& text)
    {
        const char* start = ++_at;
        for (; _at < _end; ++_at) {
            const auto c = static_cast<unsigned char>(*_at);
            if (c == '"') {
                text.assign(start, _at);
                ++_at;
                return true;
            }
            if (c < 0x20 || c == '\\' || c > 0x7f) return false;
        }
        return false;
    }

    bool readWord(std::string_view word, Json& value, Json meaning)
    {
        if (std::size_t(_end - _at) < word.size() || std::string_view(_at, word.size()) != word) return false;
        _at += word.size();
        value = std::move(meaning);
        return true;
    }

    // The JSON number grammar; a number that does not fit its type exactly (Json::parse then
    // turns a long integer into a double) is declined.
    bool readNumber(Json& value)
    {
        const char* start = _at;
        take('-');
        if (!take('0') && !skipDigits()) return false; // no leading zeros: "01" is two tokens
        bool whole = true;
        if (take('.')) {
            whole = false;
            if (!skipDigits()) return false;
        }
        if (take('e') || take('E')) {
            whole = false;
            if (!take('+')) take('-');
            if (!skipDigits()) return false;
        }
        if (!whole) return convert<double>(start, value);
        return *start == '-' ? convert<std::int64_t>(start, value) : convert<std::uint64_t>(start, value);
    }

    template <typename Number>
    bool convert(const char* start, Json& value)
    {
        Number number{};
        const auto [end, error] = std::from_chars(start, _at, number);
        if (error != std::errc() || end != _at) return false;
        value = number;
        return true;
    }

    bool skipDigits()
    {
        const char* start = _at;
        while (_at < _end && *_at >= '0' && *_at <= '9') ++_at;
        return _at > start;
    }

    void skipBlanks()
    {
        while (_at < _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t')) ++_at;
    }

    bool take(char c)
    {
        if (_at == _end || *_at != c) return false;
        ++_at;
        return true;
    }

    const char* _at;
    const char* _end;
    int _maxDepth;
    std::vector<std::pair<std::string, Json>> _members; // of the objects being read, outermost first
};

} // namespace

bool readPlainJson(std::string_view text, int maxDepth, Json& value)
{
    return PlainReader(text, maxDepth).document(value);
}

} // namespace backend
