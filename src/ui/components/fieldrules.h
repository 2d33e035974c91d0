#pragma once

#include <QObject>
#include <QString>

// A text field's rules that are more than layout: the input method hints it asks for and the
// name of its eye button.
class FieldRules : public QObject {
    Q_OBJECT

public:
    explicit FieldRules(QObject* parent = nullptr);

    // The hints of a field with the given keyboard and auto-capitalisation hints. Autocorrection
    // is always off; a secure field is sensitive (kept out of the keyboard's history and
    // suggestions, never auto-capitalised) and, while not revealed, hidden.
    static Qt::InputMethodHints inputHints(Qt::InputMethodHints keyboard, Qt::InputMethodHints autocap,
                                           bool secure, bool revealed);
    Q_INVOKABLE int hints(int keyboard, int autocap, bool secure, bool revealed) const;

    // The eye button's name, after its field ("Show password", "Hide new password"): a form with
    // two password fields has two of these.
    Q_INVOKABLE QString revealName(bool revealed, const QString& fieldName) const;
};
