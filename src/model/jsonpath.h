#pragma once

#include <QLatin1StringView>
#include <QString>

// Where the decoder is inside an answer. Segments live on the caller's stack and are only
// rendered into text when an error is raised, so successful decoding allocates nothing here.
// A JsonPath must not outlive the path it was derived from.
class JsonPath {
public:
    JsonPath() = default;
    explicit JsonPath(const QString& root) : m_root(&root) {}

    JsonPath member(QLatin1StringView key) const { return JsonPath(this, key, -1); }
    JsonPath element(qsizetype index) const { return JsonPath(this, {}, index); }

    // "record.checkInAt", "[2].status", or "" for the whole answer.
    QString toString() const;

private:
    JsonPath(const JsonPath* parent, QLatin1StringView key, qsizetype index)
        : m_parent(parent), m_key(key), m_index(index) {}
    void appendTo(QString& out) const;

    const JsonPath* m_parent = nullptr;
    const QString* m_root = nullptr;
    QLatin1StringView m_key;
    qsizetype m_index = -1;
};
