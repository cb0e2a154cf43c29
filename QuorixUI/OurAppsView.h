#pragma once

#include "QuorixUI/ShownCode.h"

#include "QuorixCore/AppPlatform.h"
#include "QuorixCore/OurAppAction.h"
#include "QuorixCore/PromotedApp.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppIconCache;
class CardGridLayout;
class LinkOpener;
class OurAppRow;
class PXButton;
class PXLabel;
class PromoModel;
class QRCodeSheet;
class QScrollArea;
class QStackedWidget;

// The screen that lists the maker's other apps as a grid of cards. It reads one PromoModel, asks
// it to refresh whenever it is shown, picks one of four states from the model, and carries out
// every press on a card's buttons: it opens links, reports taps, and shows the QR code sheet when
// a link is meant for another device. A tap is reported only for a press that opened something.
class OurAppsView : public QWidget
{
    Q_OBJECT
public:
    enum class State { list, placeholders, unavailable, empty };

    static constexpr int placeholderCount = 4;

    // `opener` null: the desktop's; `cache` null: the process-wide icon cache. The model must
    // outlive the view or be deleted with it.
    OurAppsView(PromoModel *model, std::optional<QString> thisBundleID, AppPlatform platform,
                QWidget *parent = nullptr, LinkOpener *opener = nullptr, AppIconCache *cache = nullptr);
    ~OurAppsView() override;

    State state() const { return m_state; }
    // Loading, or never loaded and not failed.
    bool showsPlaceholders() const;
    // The cards of the list state, in the model's order.
    QList<OurAppRow *> cards() const;
    QList<OurAppRow *> placeholderCards() const;
    QWidget *placeholderGrid() const { return m_placeholderGrid; }
    PXButton *tryAgainButton() const { return m_tryAgain; }
    // The title shown at the top ("Our Apps"); a host with its own navigation bar may hide it.
    void setShowsTitle(bool shows);

    OurAppRow *card(const PromotedApp &app, QWidget *parent);
    OurAppRow *placeholderCard(int index, QWidget *parent);
    static PromotedApp placeholderApp(int index);
    bool isThisApp(const PromotedApp &app) const;

    // A press on one button of one card. A press that opens nothing leaves one line on the card
    // saying so; the next press clears it.
    void perform(const OurAppAction &action, const PromotedApp &app);
    // The card of the list that shows `app`.
    OurAppRow *cardFor(const PromotedApp &app) const;
    // The line for a link that nothing on this computer opened.
    static QString notOpenedText(const QuorixLink &link);

    const std::optional<ShownCode> &shownCode() const { return m_shownCode; }
    QRCodeSheet *codeSheet() const;

Q_SIGNALS:
    void stateChanged();
    void shownCodeChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update();
    void rebuildList(const QList<PromotedApp> &apps);
    void showCode(const PromotedApp &app, OurAppDestination destination, const QuorixLink &code, const QuorixLink &url);
    void reportTap(const PromotedApp &app, OurAppDestination destination);
    void openThenReport(const QuorixLink &link, const std::optional<QuorixLink> &fallback, const PromotedApp &app,
                        OurAppDestination destination);
    QScrollArea *scrollPage(QWidget *content);
    QWidget *unavailablePage(const QString &symbol, const QString &title, const QString &description, PXButton **button);

    QPointer<PromoModel> m_model;
    std::optional<QString> m_thisBundleID;
    AppPlatform m_platform;
    LinkOpener *m_opener;
    AppIconCache *m_cache;

    PXLabel *m_title = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_listGrid = nullptr;
    CardGridLayout *m_listLayout = nullptr;
    QScrollArea *m_listPage = nullptr;
    QWidget *m_placeholderGrid = nullptr;
    QScrollArea *m_placeholderPage = nullptr;
    QWidget *m_unavailablePage = nullptr;
    QWidget *m_emptyPage = nullptr;
    PXButton *m_tryAgain = nullptr;

    State m_state = State::placeholders;
    QList<PromotedApp> m_shownApps;
    std::optional<ShownCode> m_shownCode;
    QPointer<QRCodeSheet> m_sheet;
};
