// The object list's script output as a user runs it: the menu's action, the options
// dialog answered for one file with the objects' privileges, every name with its schema
// and the indexes with their tables.
#pragma once

#include "output/fsoption.h"

#include "connection/fobject.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "platform/textcodec.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>

namespace testsupport {

// Runs the script output of Connection's selection into File; the file's text.
inline QString scriptSelectionInto(TfrmObject *Connection, const QString &File)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, File] {
        if (auto *dialog = qobject_cast<TfrmScriptOption *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            dialog->chkOneScript->setChecked(false);
            dialog->chkOneScript->click();
            dialog->txtDir->setText(File);
            dialog->chkSameName->setChecked(true);
            dialog->chkGrant->setChecked(true);
            dialog->chkInsert->setChecked(false);
            dialog->chkIndex->setChecked(true);
            dialog->rdoOwner->SetItemIndex(0);
            dialog->btnOk->click();
        }
    });
    poll->start();
    Connection->Action(QStringLiteral("actScript"))->trigger();
    return DecodeText(LoadBinaryFile(File), TTextEncoding::UTF8);
}

} // namespace testsupport
