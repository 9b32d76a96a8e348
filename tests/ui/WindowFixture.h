#pragma once

// A window over a temporary data folder with scripted dialogs, for the window tests.

#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace vrk::test {

struct WindowFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
    vrk::ui::ScriptedDialogs *dialogs = nullptr;

    QString StorePath() const { return dir.filePath(QStringLiteral("VRK_Tool.INI")); }

    /// One store line: number, name, rating and the remaining empty fields (309 in all).
    static QByteArray StoreLine(int number, const QByteArray &name, const QByteArray &rating = {})
    {
        QByteArray line = QByteArray::number(number) + ';' + name + ';' + rating + ';';
        line += QByteArray(306, ';');
        return line + "\r\n";
    }

    void WriteStore(const QByteArray &bytes) const
    {
        QFile file(StorePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray ReadStore() const
    {
        QFile file(StorePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Creates the window (FormCreate has run; it is not shown yet).
    TForm1 &Create(const QString &dataFolder = {})
    {
        form = std::make_unique<TForm1>(dataFolder.isEmpty() ? dir.path() : dataFolder);
        dialogs = &vrk::ui::UseScriptedDialogs(*form);
        return *form;
    }

    /// Creates and shows the window at its design size (no scaling to the test screen), so
    /// FormShow loads the store.
    TForm1 &Show(const QString &dataFolder = {})
    {
        Create(dataFolder);
        form->ScaledToScreen = true;
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("window not exposed");
        return *form;
    }
};

} // namespace vrk::test
