// A connection window with every editor registered, for the tests that run the object
// list's script output as the user does, through its options dialog. The options a test
// changes are put back after it.
#pragma once

#include "output/fsoption.h"
#include "output/output.h"

#include "connection/fobject.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktoptions.h"
#include "programs/programs.h"
#include "relations/ddlexecfixture.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"
#include "security/security.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

class ScriptOutputTest : public DDLExecTest {
protected:
    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterRelationEditors();
        RegisterSchemaObjectEditors();
        RegisterProgramEditors();
        RegisterSecurityEditors();
        RegisterOutputWindows();
        DDLExecTest::SetUp();
        saved = ScriptOption;
        savedEncoding = Option.Encoding;
        savedLower = Option.UseLowerName;
        Option.UseLowerName = false;
        Option.Encoding = 2;
    }
    void TearDown() override
    {
        ScriptOption = saved;
        Option.Encoding = savedEncoding;
        Option.UseLowerName = savedLower;
        DDLExecTest::TearDown();
    }

    struct TOutputChoice {
        bool OneFile = true;
        bool SameName = true; // files begun anew (else added to)
        bool Index = false;   // a table's indexes with its table
    };
    // Runs the list's script output on its selection with the objects' privileges and
    // every name written with its schema: into the one file Path, or into a file per
    // object in folders by schema and kind under the folder Path.
    void runScriptOutput(const QString &path, const TOutputChoice &choice)
    {
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, path, choice] {
            if (auto *dialog = qobject_cast<TfrmScriptOption *>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                dialog->chkOneScript->setChecked(!choice.OneFile);
                dialog->chkOneScript->click();
                dialog->txtDir->setText(path);
                if (!choice.OneFile)
                    dialog->chkDir->setChecked(true);
                dialog->chkSameName->setChecked(choice.SameName);
                dialog->chkGrant->setChecked(true);
                dialog->chkInsert->setChecked(false);
                dialog->chkIndex->setChecked(choice.Index);
                dialog->rdoOwner->SetItemIndex(0);
                dialog->btnOk->click();
            }
        });
        poll->start();
        conn->Action(QStringLiteral("actScript"))->trigger();
        EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトが出力されました。"));
    }

    TScriptOption saved;
    int savedEncoding = 2;
    bool savedLower = false;
    QTemporaryDir tmp;
};
