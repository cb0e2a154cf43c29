#pragma once

#include "QuorixAccount/AppleSignInTypes.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QWindow;

// One web sign-in in the person's browser: opens the link and hands back the link on which the
// browser returned to this application through the callback scheme. One object serves one call;
// it is made for the window that anchors any sheet.
class BrowserSession : public QObject
{
    Q_OBJECT
public:
    // The callback link as the browser returned it (text, never normalised, for the strict
    // reading that follows); none when the person closed the browser without finishing; or the
    // error.
    using Result = std::variant<std::optional<QString>, SignInSessionError>;
    using Factory = std::function<std::unique_ptr<BrowserSession>(QWindow *anchor)>;

    // Starts the session; `done` runs exactly once, on the main thread, never inside this call.
    virtual void open(const QUrl &link, const QString &callbackScheme, std::function<void(Result)> done) = 0;

    // The sessions the account model makes by default. None is installed until the platform's
    // web sign-in is; until then every open fails at once as invalidResponse.
    static Factory defaultFactory();
    static void setDefaultFactory(Factory factory);

protected:
    using QObject::QObject;
};
