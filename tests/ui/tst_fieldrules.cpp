// A field's input method hints and its eye button's name.

#include "fieldrules.h"

#include <QTest>

using Hints = Qt::InputMethodHints;
// Makes the flag set storable in a QVariant, as the "expected" column requires.
Q_DECLARE_METATYPE(Hints)

class TestFieldRules : public QObject {
    Q_OBJECT

private slots:
    void hints_data();
    void hints();
    void revealName_data();
    void revealName();
};

void TestFieldRules::hints_data() {
    // Keyboard and autocap are plain ints because hints() takes them that way and returns its
    // result as an int too.
    QTest::addColumn<int>("keyboard");
    QTest::addColumn<int>("autocap");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<Hints>("expected");

    // What a secret field gets whether masked or revealed; ImhHiddenText comes on top only while
    // it is masked.
    const Hints sensitive = Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    // ImhNone adds no flag, so what remains is the switch against predictive text, which every row
    // expects.
    QTest::newRow("plain") << int(Qt::ImhNone) << int(Qt::ImhNone) << false << false
                           << Hints(Qt::ImhNoPredictiveText);
    QTest::newRow("e-mail, never capitalised")
        << int(Qt::ImhEmailCharactersOnly) << int(Qt::ImhNoAutoUppercase) << false << false
        << (Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    // Revealed is true but the field is not secure, so it has no effect: neither the sensitive nor
    // the hidden flag appears.
    QTest::newRow("digits") << int(Qt::ImhDigitsOnly) << int(Qt::ImhNone) << false << true
                            << (Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    QTest::newRow("secret, masked") << int(Qt::ImhNone) << int(Qt::ImhNone) << true << false
                                    << (sensitive | Qt::ImhHiddenText);
    // Revealing drops ImhHiddenText alone. The text is readable now, but the keyboard must still
    // treat it as sensitive.
    QTest::newRow("secret, revealed") << int(Qt::ImhNone) << int(Qt::ImhNone) << true << true << sensitive;
    // The field's own "no capitals" and the secret's are one flag, not two added up.
    QTest::newRow("secret that asks for no capitals itself")
        << int(Qt::ImhNone) << int(Qt::ImhNoAutoUppercase) << true << false
        << (sensitive | Qt::ImhHiddenText);
}

void TestFieldRules::hints() {
    QFETCH(int, keyboard);
    QFETCH(int, autocap);
    QFETCH(bool, secure);
    QFETCH(bool, revealed);
    QFETCH(Hints, expected);
    QCOMPARE(FieldRules().hints(keyboard, autocap, secure, revealed), int(expected));
}

void TestFieldRules::revealName_data() {
    QTest::addColumn<bool>("revealed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("name");
    QTest::newRow("masked") << false << "Password"
                            << "Show password";
    QTest::newRow("revealed") << true << "Password"
                              << "Hide password";
    // The name is placed in mid-sentence, so its first letter is lowered; the capital of the
    // second word stays.
    QTest::newRow("only the first letter lowered") << false << "New Password"
                                                   << "Show new Password";
    // An empty name has no first letter to lower. The result is the verb with its trailing space.
    QTest::newRow("unnamed field") << true << ""
                                   << "Hide ";
}

void TestFieldRules::revealName() {
    QFETCH(bool, revealed);
    QFETCH(QString, field);
    QFETCH(QString, name);
    QCOMPARE(FieldRules().revealName(revealed, field), name);
}

QTEST_GUILESS_MAIN(TestFieldRules)
#include "tst_fieldrules.moc"
