#pragma once
// The main window's texts in the three languages, as UTF-8: English, Traditional Chinese
// (LanguageCode 1) and Japanese (LanguageCode 2); every other code shows English.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelkor::app {

struct Localized {
  std::string_view english;
  std::string_view chinese;
  std::string_view japanese;

  std::string operator()(std::int32_t language) const {
    return std::string(language == 1 ? chinese : language == 2 ? japanese : english);
  }
};

namespace text {

// Start-up.
inline constexpr std::string_view kBatteryEnglish =
    "The electric consumption of the battery is insufficient, please use AC power !";
inline constexpr std::string_view kBatteryChinese = "電池電量不足，請使用 AC 電源 !";
inline constexpr Localized kNoFirmware{"No F/W in executable !", "執行檔並無韌體檔案存在 !",
                                       "EXE FILEにファムウェアが見つかりません。"};
inline constexpr Localized kDeviceFailed{"Device object initialize failed !",
                                         "初始化裝置物件失敗 !", "装置物件初期化が失敗しました。"};
inline constexpr Localized kErrorCaption{"Error ...", "錯誤 ...", "エラー"};
inline constexpr Localized kAccessDeniedTitle{"Error ...", "錯誤 ...",
                                              "ファームウェア　アップデータ"};
inline constexpr std::string_view kAccessDeniedEnglish =
    "Access denied ! You must have administrator privilege to flash drives.";
inline constexpr std::string_view kAccessDeniedChinese =
    "存取遭拒 ! 您必須具有管理者權限才能更新光碟機韌體";

// Another update program holds the machine's one-instance lock.
inline constexpr Localized kAnotherInstance{
    "Another firmware update program is running on this computer. Please wait until it has "
    "finished, then run this program again.",
    "這台電腦上已有另一個韌體更新程式正在執行。請等它結束後，再執行本程式。",
    "このコンピュータで別のファームウェアアップデートプログラムが実行中です。終了してから、"
    "もう一度このプログラムを実行してください。"};

// Captions of the main window.
inline constexpr Localized kSelectDrive{"Please select target drive", "請選擇您要更新的光碟機",
                                        "対象ドライブを選択して下さい。"};
inline constexpr Localized kWillBeUpdated{"it will be updated from", "光碟機韌體將被更新 , 從",
                                          "ファームウェアをアップデートします。"};
inline constexpr Localized kTo{"To", "到", "->"};
inline constexpr Localized kMessage{"Message", "狀態訊息", "メッセージ"};
inline constexpr Localized kUpdate{"Update", "更新", "アップデート"};
inline constexpr Localized kClose{"Close", "關閉", "クローズ"};

// The drive list's labels.
inline constexpr Localized kNotAllowed{"This drive is not allowed to be updated.",
                                       "您所選擇這台光碟機並不允許被更新韌體 !",
                                       "このドライブをアップデートすることができません。"};
inline constexpr std::string_view kAlreadyLatest =
    "This drive already has the latest firmware and does not need to be updated.";
inline constexpr Localized kItWillBeUpdated{"It will be updated from", "光碟機韌體將被更新 , 從",
                                            "ファームウェアをアップデートします。"};

// The update command's status lines and boxes.
inline constexpr Localized kCheckDiscAndTray{"Check Disc & Tray Status...", "檢查碟片與托盤狀態...",
                                             "ディスクとトレーの状態を確認中 ..."};
inline constexpr Localized kTrayOut{"Tray Out ...", "退片中 ...", "トレイアウト ..."};
inline constexpr Localized kTrayIn{"Tray In ...", "關閉托盤中 ...", "トレイイン ..."};
inline constexpr Localized kWaitingReady{"Waiting Drive Ready ...", "等待光碟機就緒 ...",
                                         "ドライブが用意できるまで暫くお待ちください。 ..."};
inline constexpr Localized kRemoveDisc{"Please remove the disc.", "請將光碟片取出 !",
                                       "ディスクを取り外してください。"};
inline constexpr Localized kCannotEject{
    "Disc detected in drive. Unable to eject the disc , maybe locked by other program\n\n"
    "Please remove the disc manually.",
    "偵測到光碟機內含有光碟片 ! 但無法自動退片 , 可能被其他程式鎖住\n\n請手動移除光碟片.",
    "ディスクが見つけましたが、イジェクトができません。ほかのプログラムにロックされる可能性があり"
    "ます。\n\nマニュアルでディスクを取り外してください。"};
inline constexpr Localized kPushTrayIn{"Please push the tray in.", "請關閉托盤 !",
                                       "トレイをプッシュしてください。"};
// A stamped image too short for the unscrambling the worker would run on it.
inline constexpr Localized kImageTooShort{
    "The firmware image in this program is damaged (too short). Nothing was written to the "
    "drive.",
    "本程式內的韌體映像已損毀 (長度不足)。光碟機未被寫入任何資料。",
    "このプログラムのファームウェアイメージが壊れています (短すぎます)。ドライブには何も書き込"
    "まれていません。"};

// Progress and completion.
inline constexpr Localized kProgramming{"Programming ", "寫入快閃記憶體 ",
                                        "ファームウェアのアップデートが実行中"};
inline constexpr std::string_view kTwoMinutes =
    "This may take as long as two minutes. Please wait for the process to complete. ";
inline constexpr std::string_view kTenDots = "..........";
// Added to the status line when the program was asked to end during a flash.
inline constexpr Localized kEndAfterFlash{
    "(asked to end: the program ends when the update is finished)",
    "(已收到結束要求：更新完成後程式才會結束)",
    "(終了の要求を受けました：アップデートが終わってから終了します)"};
inline constexpr Localized kInquiry{"Inquiry ...", "查詢中 ...", "ID Stringを確認中 ..."};
inline constexpr Localized kFlashFailed{
    "Unable to flash firmware. Please contact with your vendor !",
    "無法更新韌體 ! 請與您的經銷商連絡 !",
    "ファームウェアアップデートができません。ベンダーにご連絡く"
    "ださい。"};
inline constexpr Localized kDone{"Done.", "完成", "終了しました。"};
inline constexpr Localized kUpdatedSuccessfully{"Firmware has been updated successfully !",
                                                "韌體已經更新成功 !",
                                                "ファームウェアのアップデートが正常に終了しました"
                                                "。"};

}  // namespace text

// The no-matching-drive report for model M and the detected drives D (each line ending "\n").
std::string NoMatchedDriveText(std::int32_t language, std::string_view model,
                               std::string_view drives);
// The start-up notice; the third item only with NoticeLevel 2.
std::string NoticeText(std::int32_t language, std::string_view model, std::int32_t noticeLevel);
// The checklist of the dialog edition.
std::string ChecklistText(std::int32_t language);

}  // namespace zelkor::app
