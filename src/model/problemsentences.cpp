#include "problemsentences.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace {

// The field a problem names: its first word, when that is a field name ("email", "newPassword").
QString fieldOf(const QString& problem) {
    static const QRegularExpression field(QStringLiteral(R"(^([a-z][A-Za-z0-9_.]*) \S)"));
    const QRegularExpressionMatch match = field.match(problem);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString withoutFullStop(QString text) {
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString asSentence(QString text) {
    // A field name stays as the server spells it; another first word starts the sentence.
    const QString first = text.section(u' ', 0, 0);
    if (!text.isEmpty() && first == first.toLower())
        text[0] = text[0].toUpper();
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    return text;
}

} // namespace

QString problemSentences(const QStringList& problems) {
    // Each field's problems, fields in the order the server named them first.
    std::vector<std::pair<QString, QStringList>> groups;
    for (const QString& raw : problems) {
        const QString problem = raw.trimmed();
        if (problem.isEmpty())
            continue;
        const QString field = fieldOf(problem);
        auto group = groups.end();
        if (!field.isEmpty()) {
            for (auto it = groups.begin(); it != groups.end(); ++it) {
                if (it->first == field) {
                    group = it;
                    break;
                }
            }
        }
        if (group == groups.end()) {
            groups.emplace_back(field, QStringList{withoutFullStop(problem)});
        } else {
            group->second << withoutFullStop(problem.mid(field.size() + 1));
        }
    }

    QStringList sentences;
    for (const auto& [field, parts] : groups) {
        QString sentence = parts.first();
        for (qsizetype i = 1; i < parts.size(); ++i)
            sentence +=
                (i + 1 == parts.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + parts.at(i);
        sentences << asSentence(sentence);
    }
    return sentences.join(u' ');
}
