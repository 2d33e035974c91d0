#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QUtf8StringView>

#include <simdjson.h>

#include <cstdint>

// Reads of a parsed answer straight from simdjson's tape, copying nothing until a record takes a
// value. A view must not outlive the JsonDocument it came from, nor a stringView() the view.

enum class JsonType { Undefined, Null, Bool, Integer, Double, String, Array, Object };

class JsonArrayView;

// One value of a parsed answer, or an undefined value (no such member).
class JsonValueView {
public:
    JsonValueView() = default;
    explicit JsonValueView(simdjson::dom::element element);

    JsonType type() const { return m_type; }
    bool isUndefined() const { return m_type == JsonType::Undefined; }
    bool isNull() const { return m_type == JsonType::Null; }
    bool isBool() const { return m_type == JsonType::Bool; }
    // An integral literal that fits a signed 64-bit integer; every other number is a double.
    bool isInteger() const { return m_type == JsonType::Integer; }
    bool isDouble() const { return m_type == JsonType::Double; }
    bool isString() const { return m_type == JsonType::String; }
    bool isArray() const { return m_type == JsonType::Array; }
    bool isMap() const { return m_type == JsonType::Object; }

    bool toBool() const;
    // An integer's value; 0 for anything else.
    qint64 toInteger() const;
    // A number's value; 0 for anything else.
    double toDouble() const;
    // A string's UTF-8 text; empty for anything else.
    QAnyStringView stringView() const;
    // A copy of a string's text; empty for anything else.
    QString toString() const;

    // The elements of an array, in order; none for anything else.
    JsonArrayView elements() const;
    // The number of elements of an array, or 0.
    qsizetype arraySize() const;

private:
    friend class JsonObjectView;
    simdjson::dom::element m_element;
    JsonType m_type = JsonType::Undefined;
};

class JsonArrayView {
public:
    class Iterator {
    public:
        explicit Iterator(simdjson::dom::array::iterator it) : m_it(it) {}
        JsonValueView operator*() const { return JsonValueView(*m_it); }
        Iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_it != other.m_it; }

    private:
        simdjson::dom::array::iterator m_it;
    };

    JsonArrayView() = default;
    explicit JsonArrayView(simdjson::dom::array array) : m_array(array), m_valid(true) {}
    Iterator begin() const { return Iterator(m_valid ? m_array.begin() : simdjson::dom::array::iterator()); }
    Iterator end() const { return Iterator(m_valid ? m_array.end() : simdjson::dom::array::iterator()); }

private:
    simdjson::dom::array m_array;
    bool m_valid = false;
};

// A JSON object's members by name.
class JsonObjectView {
public:
    // `object` must be an object.
    explicit JsonObjectView(const JsonValueView& object);

    // The member named `key`; of a repeated name the last one counts, as Qt's JSON reader takes it.
    // An undefined value when there is none.
    JsonValueView value(QLatin1StringView key) const;

private:
    // The members of a record-sized object, read off the tape once; a larger one is walked on each
    // lookup instead.
    static constexpr int indexed = 24;
    struct Member {
        const char* key;
        quint32 length;
        simdjson::dom::element value;
    };
    simdjson::dom::object m_object;
    Member m_members[indexed];
    int m_count = 0;
    bool m_indexed = true;
};

// One parsed JSON text of any top-level kind, holding what its views read. Throws DecodeError for
// empty or malformed input. Answers are parsed by one parser per thread, reused.
class JsonDocument {
public:
    explicit JsonDocument(const QByteArray& text);
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    JsonValueView root() const { return m_root; }

private:
    // The thread's parser while this document holds it, or a parser of its own.
    class ParserLease {
    public:
        ParserLease();
        ~ParserLease();
        ParserLease(const ParserLease&) = delete;
        ParserLease& operator=(const ParserLease&) = delete;
        simdjson::dom::parser& parser() { return *m_parser; }

    private:
        simdjson::dom::parser* m_parser = nullptr;
        bool m_own = false;
    };

    ParserLease m_lease;
    JsonValueView m_root;
};
