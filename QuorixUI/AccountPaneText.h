#pragma once

#include <QString>

// The fixed texts of the framework's account pane, shown as they are.
namespace AccountPaneText {

QString signInOptional();
QString signInAgain();
QString appleSignInUnavailable();
QString supportUploadsUnavailable();
// The offline line: the saved account stays when there is one, else the embedder's hint follows.
QString offline(bool accountSaved, const QString &hint);
QString deletionMessage();

} // namespace AccountPaneText
