/*
 * Builds the registration URL by appending the percent-encoded code to the fixed host and path,
 * parsed in strict mode.
 */
#include "controlpanel/window/promo_address.h"

namespace tremmox::panel {

QUrl RegistrationAddress(const QString& code) {
  const QByteArray address = QByteArray(kPromoHost) + kRegistrationPath +
                             QUrl::toPercentEncoding(code);
  return QUrl::fromEncoded(address, QUrl::StrictMode);
}

}  // namespace tremmox::panel
