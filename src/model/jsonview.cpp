/*
 * Parses JSON text with simdjson and serves typed reads from the result. JsonDocument leases a
 * parser, parses the text and keeps the root; the views then read the parser's own memory, so the
 * document has to stay alive while they are in use. Documents on one thread share a parser and its
 * busy flag, and one created while the flag is set gets its own parser. JsonValueView's accessors
 * test the stored type before they use simdjson's unchecked value_unsafe(), and give a neutral
 * value on a mismatch.
 */
#include "jsonview.h"

#include "errors.h"

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

JsonType typeOf(simdjson::dom::element e) {
    switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: return JsonType::Array;
    case simdjson::dom::element_type::OBJECT: return JsonType::Object;
    case simdjson::dom::element_type::INT64: return JsonType::Integer;
    // Beyond a signed 64-bit integer a literal is a double, as Qt's reader takes it.
    case simdjson::dom::element_type::UINT64: return JsonType::Double;
    case simdjson::dom::element_type::DOUBLE: return JsonType::Double;
    case simdjson::dom::element_type::STRING: return JsonType::String;
    case simdjson::dom::element_type::BOOL: return JsonType::Bool;
    case simdjson::dom::element_type::NULL_VALUE: return JsonType::Null;
    }
    return JsonType::Undefined;
}

// Past this the per-thread parser is let go after use, so one long history does not keep its
// buffers for the life of the thread.
constexpr size_t keptParserCapacity = size_t(1) << 20;

// The busy flag stays set from a lease's construction to its destruction. Parsing again with the
// same parser would overwrite the tape and strings that the first document's views still read.
struct ThreadParser {
    std::unique_ptr<simdjson::dom::parser> parser;
    bool busy = false;
};
thread_local ThreadParser threadParser;

QString describe(simdjson::error_code code) {
    switch (code) {
    case simdjson::EMPTY: return u"No JSON value"_s;
    case simdjson::DEPTH_ERROR: return u"Not valid JSON: too deeply nested"_s;
    case simdjson::UTF8_ERROR: return u"Not valid JSON: invalid UTF-8"_s;
    case simdjson::NUMBER_ERROR: return u"Not valid JSON: illegal number"_s;
    case simdjson::STRING_ERROR: return u"Not valid JSON: illegal string"_s;
    case simdjson::UNCLOSED_STRING: return u"Not valid JSON: unterminated string"_s;
    case simdjson::UNESCAPED_CHARS: return u"Not valid JSON: unescaped control character in a string"_s;
    case simdjson::CAPACITY: return u"Not valid JSON: too large"_s;
    default: return u"Not valid JSON: "_s + QString::fromLatin1(simdjson::error_message(code));
    }
}

} // namespace

// The type is worked out once here, so the is...() checks only compare an enum.
JsonValueView::JsonValueView(simdjson::dom::element element) : m_element(element), m_type(typeOf(element)) {}

bool JsonValueView::toBool() const {
    return isBool() && m_element.get_bool().value_unsafe();
}

qint64 JsonValueView::toInteger() const {
    return isInteger() ? m_element.get_int64().value_unsafe() : 0;
}

double JsonValueView::toDouble() const {
    if (isInteger())
        return double(m_element.get_int64().value_unsafe());
    if (!isDouble())
        return 0;
    // JsonType::Double also covers literals from 2^63 to 2^64 - 1, which the tape holds as
    // unsigned integers: 9223372036854775808 is read here and becomes 2^63.
    if (m_element.type() == simdjson::dom::element_type::UINT64)
        return double(m_element.get_uint64().value_unsafe());
    return m_element.get_double().value_unsafe();
}

QAnyStringView JsonValueView::stringView() const {
    if (!isString())
        return QLatin1StringView("");
    // Points into the parser's string memory, where escapes are already resolved. The length is
    // passed along because the text may contain a NUL.
    const std::string_view s = m_element.get_string().value_unsafe();
    return QUtf8StringView(s.data(), qsizetype(s.size()));
}

QString JsonValueView::toString() const {
    if (!isString())
        return QString();
    const std::string_view s = m_element.get_string().value_unsafe();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

JsonArrayView JsonValueView::elements() const {
    return isArray() ? JsonArrayView(m_element.get_array().value_unsafe()) : JsonArrayView();
}

qsizetype JsonValueView::arraySize() const {
    return isArray() ? qsizetype(m_element.get_array().value_unsafe().size()) : 0;
}

namespace {
// Both callers compare the lengths first, so neither key is read past its end.
bool sameKey(const char* a, const char* b, size_t length) {
    // Keys are a few bytes long: a plain loop beats a call to memcmp.
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

// The caller must have checked the type, as jsonObject() does: the assertion is absent from
// release builds and value_unsafe() checks nothing.
JsonObjectView::JsonObjectView(const JsonValueView& object) {
    Q_ASSERT(object.isMap());
    m_object = object.m_element.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : m_object) {
        // Reached only when a further member follows a full table: 24 members stay indexed, and a
        // 25th switches lookups to walking the object.
        if (m_count == indexed) {
            m_indexed = false;
            break;
        }
        m_members[m_count++] = Member{field.key.data(), quint32(field.key.size()), field.value};
    }
}

JsonValueView JsonObjectView::value(QLatin1StringView key) const {
    const size_t length = size_t(key.size());
    if (m_indexed) {
        // Searching backwards meets the last of a repeated name first: {"a":1,"a":2} gives 2.
        for (int i = m_count - 1; i >= 0; --i) {
            const Member& m = m_members[i];
            if (m.length == length && sameKey(m.key, key.data(), length))
                return JsonValueView(m.value);
        }
        return JsonValueView();
    }
    JsonValueView found;
    // This walk runs forwards, so it must not stop at the first match; a later duplicate replaces
    // the earlier one.
    for (const simdjson::dom::key_value_pair field : m_object) {
        if (field.key.size() == length && sameKey(field.key.data(), key.data(), length))
            found = JsonValueView(field.value);
    }
    return found;
}

JsonDocument::ParserLease::ParserLease() {
    // A decode inside a decode gets a parser of its own instead of the thread's.
    if (threadParser.busy) {
        m_parser = new simdjson::dom::parser;
        m_own = true;
        return;
    }
    if (!threadParser.parser)
        threadParser.parser = std::make_unique<simdjson::dom::parser>();
    m_parser = threadParser.parser.get();
    // Set last, after the allocation that may throw. A constructor that throws never gets its
    // destructor run, so a flag set earlier would stay set for the life of the thread.
    threadParser.busy = true;
}

JsonDocument::ParserLease::~ParserLease() {
    if (m_own) {
        delete m_parser;
        return;
    }
    threadParser.busy = false;
    // The capacity grows with the longest text parsed, so a 2 MiB answer passes the 1 MiB limit.
    // The next lease then finds no parser and makes a new one.
    if (threadParser.parser->capacity() > keptParserCapacity)
        threadParser.parser.reset();
}

JsonDocument::JsonDocument(const QByteArray& text) {
    simdjson::dom::element root;
    // The text is copied into a padded buffer: simdjson reads past its end in wide steps.
    const simdjson::error_code error = m_lease.parser().parse(text.constData(), size_t(text.size()), true).get(root);
    // The path is empty because the text as a whole failed. The throw destroys the already built
    // m_lease, which gives the parser back.
    if (error)
        throw DecodeError({}, describe(error));
    m_root = JsonValueView(root);
}
