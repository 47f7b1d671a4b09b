/*
 * A notice that the drive needs no update, given its English, Traditional Chinese and Japanese
 * texts.
 */
#include "dialogs/frm_most_update.h"

namespace zelkor::dialogs {

TMostUpdate::TMostUpdate(ui::Form* owner)
    : NoticeDialog("TMostUpdate", owner,
                   {"This DVD drive does not need update.", "您的光碟機韌體已經是最新版本 !",
                    "DVDドライブのファームウェアは書き換え不要です。"}) {}

}  // namespace zelkor::dialogs
