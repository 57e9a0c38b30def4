// The partner game's registration address that the promo windows open.
#ifndef TREMMOX_CONTROLPANEL_WINDOW_PROMO_ADDRESS_H
#define TREMMOX_CONTROLPANEL_WINDOW_PROMO_ADDRESS_H

#include <QString>
#include <QUrl>

namespace tremmox::panel {

// Scheme and host of the partner's server: the one place to change it.
inline constexpr char kPromoHost[] = "https://ashenfrontier.example";
// Path and query before the invitation code.
inline constexpr char kRegistrationPath[] = "/registration/korvane?invite=";

// The registration address with `code` as the invitation: every character of
// the code that is not a letter, digit, '-', '.', '_' or '~' is
// percent-encoded (UTF-8), so a typed code can only ever be the value of
// "invite" and never change the host, the path or the query. An empty code
// gives the address ending in "invite=".
QUrl RegistrationAddress(const QString& code);

}  // namespace tremmox::panel

#endif  // TREMMOX_CONTROLPANEL_WINDOW_PROMO_ADDRESS_H
