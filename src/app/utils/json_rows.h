#pragma once

#include "utils/json_value.h"

#include <cstddef>
#include <string>
#include <string_view>

// Splits a reply envelope ({"success": ..., "data": [...], ...}) as it is parsed: the envelope's
// own members are built as a tree, and the events of each element of a top-level "data" list go
// to rows, which says at the end of each element whether it wants more. Depths count open
// containers and fail the parse past maxJsonDepth; the list's elements open at listDepth + 1,
// and a scalar element sits at listDepth. Once rows wants no more, later elements are still
// checked as JSON but not passed on.
//
// Rows takes the SAX events of one element (null() ... end_array()), then finishRow() -> bool
// (more wanted) once it is complete, and restart() when a later "data" key replaces the list.
template <typename Rows>
class EnvelopeRowsParser {
public:
    EnvelopeRowsParser(EnvelopeWithRows& result, Rows& rows)
        : _result(result), _envelope(result.envelope, false), _rows(rows)
    {
    }

    bool null()
    {
        return scalar([](auto& b) { return b.null(); });
    }
    bool boolean(bool value)
    {
        return scalar([&](auto& b) { return b.boolean(value); });
    }
    bool number_integer(Json::number_integer_t value)
    {
        return scalar([&](auto& b) { return b.number_integer(value); });
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        return scalar([&](auto& b) { return b.number_unsigned(value); });
    }
    bool number_float(Json::number_float_t value, const Json::string_t& text)
    {
        return scalar([&](auto& b) { return b.number_float(value, text); });
    }
    bool string(Json::string_t& value)
    {
        return scalar([&](auto& b) { return b.string(value); });
    }
    bool binary(Json::binary_t& value)
    {
        return scalar([&](auto& b) { return b.binary(value); });
    }

    bool start_object(std::size_t size)
    {
        return open([&](auto& b) { return b.start_object(size); });
    }
    bool start_array(std::size_t size)
    {
        if (_listDepth == 0 && _dataNext) {
            if (++_depth > maxJsonDepth) return false;
            _dataNext = false;
            _listDepth = _depth;
            _result.dataIsList = true;
            _wanted = true;
            return true;
        }
        return open([&](auto& b) { return b.start_array(size); });
    }
    bool key(Json::string_t& name)
    {
        if (_listDepth == 0) {
            _dataNext = _depth == 1 && name == "data";
            if (_dataNext) {
                _result.dataIsList = false;
                _rows.restart();
            }
            return _envelope.key(name);
        }
        return !_building || _rows.key(name);
    }
    bool end_object()
    {
        return close([](auto& b) { return b.end_object(); });
    }
    bool end_array()
    {
        return close([](auto& b) { return b.end_array(); });
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <typename Event>
    bool scalar(Event event)
    {
        if (_listDepth == 0) {
            _dataNext = false;
            return event(_envelope);
        }
        if (_depth == _listDepth) {
            if (!_wanted) return true;
            event(_rows);
            _wanted = _rows.finishRow();
            return true;
        }
        return !_building || event(_rows);
    }

    template <typename Event>
    bool open(Event event)
    {
        if (++_depth > maxJsonDepth) return false;
        if (_listDepth == 0) {
            _dataNext = false;
            return event(_envelope);
        }
        if (_depth == _listDepth + 1) _building = _wanted;
        return !_building || event(_rows);
    }

    template <typename Event>
    bool close(Event event)
    {
        const int depth = _depth--;
        if (_listDepth == 0) return event(_envelope);
        if (depth == _listDepth) {
            _listDepth = 0;
            return true;
        }
        if (!_building) return true;
        if (!event(_rows)) return false;
        if (depth > _listDepth + 1) return true;
        _building = false;
        _wanted = _rows.finishRow();
        return true;
    }

    EnvelopeWithRows& _result;
    nlohmann::detail::json_sax_dom_parser<Json> _envelope;
    Rows& _rows;
    int _depth = 0;
    int _listDepth = 0;     // 0 outside the "data" list
    bool _dataNext = false; // the envelope's next value is the one under "data"
    bool _wanted = true;    // rows takes more elements
    bool _building = false; // the current element is being passed on
};

// Parses text with an EnvelopeRowsParser; the envelope reads discarded when the text is not JSON
// or nests too deep.
template <typename Rows>
EnvelopeWithRows parseEnvelopeRowEvents(std::string_view text, Rows& rows)
{
    EnvelopeWithRows result;
    EnvelopeRowsParser<Rows> parser(result, rows);
    if (!Json::sax_parse(text.begin(), text.end(), &parser)) {
        result.envelope = Json(Json::value_t::discarded);
        result.dataIsList = false;
    }
    return result;
}
