/*
 * Checks how the options dialog shows stored preferences and what it writes back on OK or Cancel.
 * Stored builds a known set of preferences, and the dialog works on it through a pointer, so the
 * tests read the result from the same object. An empty password leads to a security question,
 * which a recording sink answers in place of the user. A typed password ends up in the preferences
 * as an MD5 digest.
 */
#include "datamodel/Preferences.h"
#include "platform/RecordingMessageSink.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/OptionsDialog.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Message = CRecordingMessageSink::Message;

namespace {

// Compared as a whole, so the text must match to the character, including the two spaces after
// "password.".
const Message kRisk{QStringLiteral("Warning: You did not specify a password.  Are you sure you want to do this ? "
                                   "(Increased Security Risk)"),
                    QStringLiteral("Security Risk!"), 0x34};

// Hashes the Latin-1 bytes of the text and gives 32 lower-case hex digits, the form in which the
// preferences hold the password.
QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// Server, port, AES and verbosity all differ from what an accepted dialog leaves, so a value that
// was not written shows up in the comparison.
CPreferences Stored()
{
    CPreferences preferences;
    preferences.SetUserPassword(Md5Hex(QStringLiteral("old")));
    preferences.SetSyncServer(QStringLiteral("sync.clinic.test"));
    preferences.SetSyncPort(QStringLiteral("4100"));
    preferences.SetAes(1);
    preferences.SetVerbosity(5);
    return preferences;
}

} // namespace

class TestOptionsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stored settings and an empty password field.
    void opens()
    {
        // The dialog keeps working on this object, so it is declared first and outlives the
        // dialog.
        CPreferences preferences = Stored();
        COptionsDialog dialog;
        dialog.SetPreferences(&preferences);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.GetServerEdit()->text(), QStringLiteral("sync.clinic.test"));
        QCOMPARE(dialog.GetPortEdit()->text(), QStringLiteral("4100"));
        QVERIFY(dialog.GetAesCheck()->isChecked());
        // A digest is stored, yet the field starts empty, so pressing OK without typing counts as
        // no password and not as "unchanged".
        QCOMPARE(dialog.GetPasswordEdit()->text(), QString());
        QCOMPARE(dialog.GetPasswordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Options"));
    }

    // What OK or Cancel leave in the preferences.
    void confirm_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("button"); // "ok" or "cancel"
        QTest::addColumn<int>("answer");     // to the security question
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("digest"); // "old", "empty" or "new"
        QTest::newRow("empty password, No: stays open, nothing stored")
            << QString() << "ok" << IDNO << false << true << "old";
        QTest::newRow("empty password, Yes: password removed") << QString() << "ok" << IDYES << true << true << "empty";
        QTest::newRow("password typed") << QStringLiteral("s3cret!") << "ok" << 0 << true << false << "new";
        QTest::newRow("cancel") << QStringLiteral("s3cret!") << "cancel" << 0 << false << false << "old";
    }

    void confirm()
    {
        QFETCH(QString, password);
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(bool, accepted);
        QFETCH(bool, asked);
        QFETCH(QString, digest);
        CRecordingMessageSink sink;
        CScopedMessageSink scoped(&sink);
        // An answer of 0 means that no question is expected, so none is queued.
        if (answer != 0) {
            sink.QueueAnswer(answer);
        }
        CPreferences preferences = Stored();
        COptionsDialog dialog;
        dialog.SetPreferences(&preferences);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // For the empty password this types nothing and the field stays as it opened.
        QTest::keyClicks(dialog.GetPasswordEdit(), password);
        // All other fields are changed in every row, so the rows that store nothing prove that for
        // each setting and not just the password.
        dialog.GetServerEdit()->setText(QStringLiteral("other.clinic.test"));
        dialog.GetPortEdit()->setText(QStringLiteral("not a port"));
        dialog.GetAesCheck()->setChecked(false);
        QTest::mouseClick(button == QStringLiteral("ok") ? dialog.GetOkButton() : dialog.GetCancelButton(),
                          Qt::LeftButton);

        QCOMPARE(sink.Messages(), asked ? QList<Message>{kRisk} : QList<Message>{});
        // The dialog stays open in one case only: OK was pressed and the question was answered
        // with No. Cancel also gives accepted as false, but closes it.
        QCOMPARE(dialog.isVisible(), !accepted && button == QStringLiteral("ok"));
        // The "empty" case expects an empty string and not the digest of an empty text, so a
        // removed password can be told from a set one.
        const QString expected = digest == QStringLiteral("old")   ? Md5Hex(QStringLiteral("old"))
                                 : digest == QStringLiteral("new") ? Md5Hex(password)
                                                                   : QString();
        QCOMPARE(preferences.GetUserPassword(), expected);
        if (accepted) {
            // Stored as typed: nothing is validated.
            QCOMPARE(preferences.GetSyncServer(), QStringLiteral("other.clinic.test"));
            QCOMPARE(preferences.GetSyncPort(), QStringLiteral("not a port"));
            QCOMPARE(preferences.GetAes(), 0);
            // The stored verbosity was 5 and this test touches no control for it, but OK still
            // leaves 2.
            QCOMPARE(preferences.GetVerbosity(), 2u);
        } else {
            // A refused or cancelled dialog writes nothing at all, not even the fields that have
            // no part in the question.
            QCOMPARE(preferences.GetSyncServer(), QStringLiteral("sync.clinic.test"));
            QCOMPARE(preferences.GetSyncPort(), QStringLiteral("4100"));
            QCOMPARE(preferences.GetAes(), 1);
            QCOMPARE(preferences.GetVerbosity(), 5u);
        }
    }

    void screenshot()
    {
        CPreferences preferences = Stored();
        COptionsDialog dialog;
        dialog.SetPreferences(&preferences);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Typed so that the picture shows the masked characters.
        QTest::keyClicks(dialog.GetPasswordEdit(), QStringLiteral("secret"));
        SaveScreenshot(&dialog, QStringLiteral("options"));
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
