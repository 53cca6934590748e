#ifndef VEKPAGE_APP_APP_ICON_H_
#define VEKPAGE_APP_APP_ICON_H_

#include <QIcon>

namespace vekpage {

// The program's icon (the picture of vekpage.svg, a listing page in front of
// the sheet waiting for its second side), painted at the usual icon sizes so
// that it needs no image plugin.
QIcon VekPageIcon();

}  // namespace vekpage

#endif  // VEKPAGE_APP_APP_ICON_H_
