/*
 * Computes a text field's input hints and its eye button's label from the arguments alone, keeping
 * no state. The invokable hints() only converts between int and Qt's flags around inputHints().
 */
#include "fieldrules.h"

FieldRules::FieldRules(QObject* parent) : QObject(parent) {}

Qt::InputMethodHints FieldRules::inputHints(Qt::InputMethodHints keyboard, Qt::InputMethodHints autocap,
                                            bool secure, bool revealed) {
    Qt::InputMethodHints hints = keyboard | autocap | Qt::ImhNoPredictiveText;
    if (secure)
        hints |= Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase;
    // Revealing a secure field lifts only the hiding; the sensitive and no-capitals hints stay.
    if (secure && !revealed)
        hints |= Qt::ImhHiddenText;
    return hints;
}

int FieldRules::hints(int keyboard, int autocap, bool secure, bool revealed) const {
    return int(inputHints(Qt::InputMethodHints::fromInt(keyboard), Qt::InputMethodHints::fromInt(autocap),
                          secure, revealed));
}

QString FieldRules::revealName(bool revealed, const QString& fieldName) const {
    // Only the first letter is lowered: "New password" gives "Show new password". The empty check
    // is needed because first(1) and sliced(1) require a character.
    const QString field =
        fieldName.isEmpty() ? fieldName : fieldName.first(1).toLower() + fieldName.sliced(1);
    return (revealed ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + field;
}
