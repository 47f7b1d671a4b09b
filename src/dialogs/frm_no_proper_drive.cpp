/*
 * A notice that no supported drive was found, in English, Traditional Chinese and Japanese.
 */
#include "dialogs/frm_no_proper_drive.h"

namespace zelkor::dialogs {

TNoProperDrive::TNoProperDrive(ui::Form* owner)
    : NoticeDialog("TNoProperDrive", owner,
                   {"No supported drive detected.", "您所使用的光碟機並不適用於這個韌體更新程式 !",
                    "このプログラムに対応したDVDドライプが見つかりません。"}) {}

}  // namespace zelkor::dialogs
