// The interface texts of the three languages and the texts of the status
// codes. Everything here is constant data; no text is ever loaded from a file.
#include "texts.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// One interface text in the three languages, held as pointers to string literals that last as long
// as the program, so callers may keep what kestro_text returns. Many are printf formats whose
// arguments the caller supplies, so a row's three formats must take the same conversions in the
// same order and types. A change to one language's conversions has to stay in step with every
// caller.
struct text_row {
    // Used only by the compile-time check below; lookups index kTexts by position.
    kestro_text_id id;
    // This is also the text for any locale other than Chinese or Japanese.
    const char *english;
    const char *chinese;
    const char *japanese;
};

// Row i holds the texts of identifier i. The product name and the website are
// the same in every language.
constexpr text_row kTexts[] = {
    {KESTRO_TEXT_PRODUCT_NAME, "Tolvane", "Tolvane", "Tolvane"},
    {KESTRO_TEXT_WEBSITE_NAME, KESTRO_WEBSITE_HOST, KESTRO_WEBSITE_HOST, KESTRO_WEBSITE_HOST},
    {KESTRO_TEXT_IMAGE_FILES, "Image files", "图像文件", "画像ファイル"},
    {KESTRO_TEXT_LAYOUT_FAILED, "Layout failed: %s", "排版失败：%s", "レイアウト作成に失敗：%s"},
    {KESTRO_TEXT_IMPORT_SUMMARY, "Imported %zu, skipped %zu - %s, %s",
     "已导入 %zu 个，跳过 %zu 个；共 %s、%s", "取込 %zu、スキップ %zu — %s、%s"},
    {KESTRO_TEXT_PROCESSING, "Processing %zu/%zu (%u%%)", "正在处理 %zu/%zu（%u%%）",
     "処理中 %zu/%zu（%u%%）"},
    {KESTRO_TEXT_FILE_DIALOG_ERROR, "File dialog error", "文件选择器出错", "ファイル選択のエラー"},
    {KESTRO_TEXT_IMPORT_CANCELED, "Import canceled", "已取消导入", "読み込みをキャンセルしました"},
    {KESTRO_TEXT_IMPORT_BUSY, "Please wait for the current import to finish", "请等待当前导入完成",
     "現在の読み込みが完了するまでお待ちください"},
    {KESTRO_TEXT_QUEUE_OUT_OF_MEMORY, "Unable to queue images: out of memory", "无法加入导入队列：内存不足",
     "メモリ不足のため画像を追加できません"},
    {KESTRO_TEXT_CHOOSE_IMAGES, "Choose one or more images", "请选择一张或多张图片",
     "画像を選択してください（複数選択可）"},
    {KESTRO_TEXT_CLEAR_OUT_OF_MEMORY, "Unable to clear document: out of memory", "无法清空文档：内存不足",
     "メモリ不足のため内容を消去できません"},
    {KESTRO_TEXT_READY, "Ready - drop images here or choose Import", "就绪——可拖入图片或点击导入",
     "準備完了 — 画像をドロップするか、読み込んでください"},
    {KESTRO_TEXT_DROP_HERE, "Drop images here", "将图片拖放到这里", "ここに画像をドロップ"},
    {KESTRO_TEXT_DROP_HINT, "Import multiple images at once, or click to choose files",
     "支持同时导入多张图片，也可以点击选择文件", "複数の画像を一度に読み込むか、クリックして選択"},
    {KESTRO_TEXT_PREPARING_PREVIEW, "Preparing your preview...", "正在生成预览…",
     "プレビューを準備しています…"},
    {KESTRO_TEXT_CLEAR, "Clear", "清空", "消去"},
    {KESTRO_TEXT_CLEAR_HINT, "Clear current images and return to the import screen",
     "清空当前图片并返回导入页面", "現在の画像を消去して読み込み画面に戻る"},
    {KESTRO_TEXT_CLEARED, "Current content cleared", "当前内容已清空", "現在の内容を消去しました"},
    {KESTRO_TEXT_TWO_COLUMNS, "Two-column layout", "双栏布局", "2 列レイアウト"},
    {KESTRO_TEXT_ONE_COLUMN, "One-column layout", "单栏布局", "1 列レイアウト"},
    {KESTRO_TEXT_THREE_COLUMNS, "Three-column layout", "三栏布局", "3 列レイアウト"},
    {KESTRO_TEXT_PAGE_NUMBERS_HIDDEN, "Page numbers hidden", "页码：空白", "ページ番号を非表示にしました"},
    {KESTRO_TEXT_PAGE_NUMBERS_RIGHT, "Page numbers at bottom right", "页码：右下角", "ページ番号：右下"},
    {KESTRO_TEXT_PAGE_NUMBERS_CENTER, "Page numbers at bottom center", "页码：底部居中",
     "ページ番号：下中央"},
    {KESTRO_TEXT_AUTO_SPLIT_APPLIED, "Automatic split applied — page breaks recalculated at the best places",
     "已应用自动分割 — 已重新计算最佳分页位置",
     "自動改ページを適用しました — 最適な改ページ位置を計算し直しました"},
    {KESTRO_TEXT_MARGIN_REDUCED, "Margin reduced to %u %%", "边距已减小到 %u%%",
     "余白を %u%% に狭くしました"},
    {KESTRO_TEXT_MARGIN_INCREASED, "Margin widened to %u %%", "边距已增大到 %u%%",
     "余白を %u%% に広くしました"},
    {KESTRO_TEXT_MARGIN_VALUE, "Margin %u %%", "边距 %u%%", "余白 %u%%"},
    {KESTRO_TEXT_ZOOMED_IN, "Preview page enlarged", "预览页面已放大", "プレビューを拡大しました"},
    {KESTRO_TEXT_ZOOMED_OUT, "Preview page reduced", "预览页面已缩小", "プレビューを縮小しました"},
    {KESTRO_TEXT_PDF_EXPORTED, "PDF exported: %.180s", "PDF 已导出：%.180s", "PDF を保存しました：%.180s"},
    {KESTRO_TEXT_EXPORT_SUMMARY, " · %s of %s, %s, images at %s dots per inch",
     " · 共 %s %s，%s，图像每英寸 %s 点", " · %s、%s、%s、画像は 1 インチあたり %s ドット"},
    {KESTRO_TEXT_RESOLUTION_RANGE, "%u to %u", "%u–%u", "%u～%u"},
    {KESTRO_TEXT_PDF_EXPORT_FAILED, "PDF export failed", "PDF 导出失败", "PDF の出力に失敗しました"},
    {KESTRO_TEXT_PRINT_DIALOG_OPENED, "Print dialog opened", "打印对话框已打开",
     "印刷ダイアログを開きました"},
    {KESTRO_TEXT_PRINT_FAILED, "Unable to start printing", "无法启动打印", "印刷を開始できません"},
    {KESTRO_TEXT_SPLIT_OUTSIDE, "Split position is outside the document", "分割位置超出文档范围",
     "改ページ位置が画像の範囲外です"},
    {KESTRO_TEXT_SPLIT_UPDATED, "Manual split updated", "手动分割已更新", "手動改ページを更新しました"},
    {KESTRO_TEXT_SPLIT_REFUSED, "Unable to place split here", "无法在此处设置分割",
     "この位置には改ページを設定できません"},
    {KESTRO_TEXT_RELEASE_TO_IMPORT, "Release to import the selected images", "松开鼠标即可导入所选图片",
     "ドロップして画像を読み込む"},
    {KESTRO_TEXT_DROP_REJECTED, "Unable to accept the dropped file", "无法接收拖入的文件",
     "ドロップされたファイルを読み込めません"},
    {KESTRO_TEXT_PASTE_NOTHING, "Nothing to paste: copy an image or image files first",
     "没有可粘贴的内容：请先复制图片或图片文件",
     "貼り付けるものがありません。先に画像か画像ファイルをコピーしてください"},
    {KESTRO_TEXT_PASTE_NOT_SAVED, "The pasted image could not be kept: %s", "无法保存粘贴的图片：%s",
     "貼り付けた画像を保存できませんでした：%s"},
    {KESTRO_TEXT_ABOUT_TITLE, "About Tolvane", "关于 Tolvane", "Tolvane について"},
    {KESTRO_TEXT_VERSION, "Version %s", "版本 %s", "バージョン %s"},
    {KESTRO_TEXT_OK, "OK", "确定", "閉じる"},
    {KESTRO_TEXT_WEBSITE_FAILED, "Unable to open the website", "无法打开官网", "ウェブサイトを開けません"},
    {KESTRO_TEXT_UPDATE_TITLE, "KestroReader update available", "发现Vennik长图阅读器新版本",
     "更新があります"},
    {KESTRO_TEXT_UPDATE_OFFER, "Version %s is available. Download it now?",
     "新版本 %s 已发布，是否现在下载？", "バージョン %s を利用できます。\nダウンロードページを開きますか？"},
    {KESTRO_TEXT_UPDATE_OFFER_NOTES, "Version %s is available.\n\n%.800s\n\nDownload it now?",
     "新版本 %s 已发布。\n\n%.800s\n\n是否现在下载？",
     "バージョン %s を利用できます。\n\n%s\n\nダウンロードページを開きますか？"},
    {KESTRO_TEXT_DOWNLOAD, "Download", "下载", "ダウンロード"},
    {KESTRO_TEXT_LATER, "Later", "稍后", "後で"},
    {KESTRO_TEXT_UPDATE_PAGE_FAILED, "Unable to open the update download page", "无法打开升级下载页面",
     "更新のダウンロードページを開けません"},
    {KESTRO_TEXT_TIP_OPEN, "Open — import one or more images (Ctrl+O)", "打开 — 导入一张或多张图片（Ctrl+O）",
     "画像を読み込む（Ctrl+O）"},
    {KESTRO_TEXT_TIP_EXPORT, "Export — save the layout as a PDF (Ctrl+E)",
     "导出 — 将排版保存为 PDF（Ctrl+E）", "PDF を保存（Ctrl+E）"},
    {KESTRO_TEXT_TIP_PRINT, "Print — send the document to a printer (Ctrl+P)",
     "打印 — 将当前文档发送到打印机（Ctrl+P）", "印刷（Ctrl+P）"},
    {KESTRO_TEXT_TIP_LAYOUT, "Layout — cycle one, two or three columns", "布局 — 循环切换单栏、双栏、三栏",
     "列数を切り替える"},
    {KESTRO_TEXT_TIP_PAGE_NUMBERS, "Page numbers — cycle position or hide", "页码 — 切换页码位置或隐藏",
     "ページ番号の位置を切り替える、または非表示"},
    {KESTRO_TEXT_TIP_AUTO_SPLIT, "Auto split — recalculate the best page breaks",
     "自动分页 — 重新计算最佳分页位置", "自動改ページ — 最適な改ページを再計算"},
    {KESTRO_TEXT_TIP_LESS_MARGIN, "Less margin — shrink the print margins", "减少边距 — 缩小打印边距",
     "印刷余白を狭くする"},
    {KESTRO_TEXT_TIP_MORE_MARGIN, "More margin — widen the print margins", "增加边距 — 增大打印边距",
     "印刷余白を広くする"},
    {KESTRO_TEXT_TIP_ZOOM_IN, "Zoom in — enlarge preview pages (+)", "放大预览 — 放大预览页面（+）",
     "プレビューを拡大（+）"},
    {KESTRO_TEXT_TIP_ZOOM_OUT, "Zoom out — shrink preview pages (-)", "缩小预览 — 缩小预览页面（-）",
     "プレビューを縮小（-）"},
    {KESTRO_TEXT_TIP_ABOUT, "About — version", "关于 — 查看版本", "このアプリについて — バージョン"},
    {KESTRO_TEXT_LANGUAGE_TITLE, "Language / 言語 / 语言", "Language / 言語 / 语言",
     "Language / 言語 / 语言"},
    {KESTRO_TEXT_LANGUAGE_HINT, "Choose the interface language. Your choice is saved.",
     "选择界面语言，程序会记住你的选择。", "表示言語を選んでください。設定は保存されます。"},
    {KESTRO_TEXT_LANGUAGE_APPLIED, "Language: English", "语言：简体中文", "言語：日本語"},
    {KESTRO_TEXT_TIP_LANGUAGE, "Language — English / 日本語 / 简体中文", "语言 — English / 日本語 / 简体中文",
     "言語 — English / 日本語 / 简体中文"},
    {KESTRO_TEXT_TIP_MORE_COMMANDS, "More — the commands the window is too narrow to show",
     "更多 — 窗口太窄而放不下的命令", "その他 — ウィンドウに収まらないコマンド"},
    {KESTRO_TEXT_EXPORTING, "Exporting %zu/%zu — Esc to cancel", "正在导出 %zu/%zu — 按 Esc 取消",
     "PDF を出力中 %zu/%zu — Esc でキャンセル"},
    {KESTRO_TEXT_PREPARING_PRINT, "Preparing print %zu/%zu — Esc to cancel",
     "正在准备打印 %zu/%zu — 按 Esc 取消", "印刷の準備中 %zu/%zu — Esc でキャンセル"},
    {KESTRO_TEXT_PDF_EXPORT_CANCELED, "PDF export canceled", "已取消 PDF 导出",
     "PDF の出力をキャンセルしました"},
    {KESTRO_TEXT_PRINT_CANCELED, "Printing canceled", "已取消打印", "印刷をキャンセルしました"},
    {KESTRO_TEXT_NO_FILE_CHOOSER, "No file chooser is available — install zenity or a desktop portal",
     "没有可用的文件选择器 — 请安装 zenity 或桌面门户（portal）",
     "ファイル選択画面を開けません — zenity かデスクトップポータルをインストールしてください"},
    {KESTRO_TEXT_PDF_SAVED_WITHOUT_CHOOSER, "No file chooser — PDF saved as %.180s",
     "没有文件选择器 — PDF 已保存为 %.180s", "ファイル選択画面なし — PDF を保存しました：%.180s"},
    {KESTRO_TEXT_PDF_EXPORT_FAILED_BECAUSE, "PDF export failed: %s", "PDF 导出失败：%s",
     "PDF の出力に失敗しました：%s"},
    {KESTRO_TEXT_PDF_EXPORT_IS_IMAGE, "PDF not exported: %.180s is one of the images — choose another name",
     "未导出 PDF：%.180s 是正在导出的图像之一 — 请换一个文件名",
     "PDF を出力していません：%.180s は出力中の画像です — 別の名前を選んでください"},
    {KESTRO_TEXT_REPLACE_TITLE, "Replace the existing file?", "替换现有文件？",
     "既存のファイルを置き換えますか？"},
    {KESTRO_TEXT_REPLACE_QUESTION, "“%s” already exists in this folder.", "此文件夹中已有“%s”。",
     "このフォルダーには「%s」が既にあります。"},
    {KESTRO_TEXT_REPLACE, "Replace", "替换", "置き換える"},
    {KESTRO_TEXT_CANCEL, "Cancel", "取消", "キャンセル"},
    {KESTRO_TEXT_IMPORT_SKIPPED_FILE, "Skipped %s: %s", "已跳过 %s：%s", "スキップ：%s（%s）"},
    {KESTRO_TEXT_IMAGE_OVER_BUDGET,
     "the image is too large for the memory available (needs %llu MB, %llu MB available)",
     "图像太大，可用内存不足（需要 %llu MB，可用 %llu MB）",
     "画像が大きすぎて使用可能なメモリに収まりません（必要 %llu MB、使用可能 %llu MB）"},
    {KESTRO_TEXT_SOURCE_CHANGED, "%.180s changed since it was added — nothing was written",
     "%.180s 在添加后已被更改 — 未写入任何内容",
     "%.180s は追加した後に変更されています — 何も書き込んでいません"},
    {KESTRO_TEXT_RECOGNIZING, "Recognizing text %zu/%zu — Esc to cancel",
     "正在识别文字 %zu/%zu — 按 Esc 取消", "文字を認識中 %zu/%zu — Esc でキャンセル"},
    {KESTRO_TEXT_TIP_SEARCHABLE_TEXT, "Searchable text — recognize the text so the PDF can be searched",
     "可搜索文字 — 识别文字，使 PDF 可以搜索", "検索可能なテキスト — 文字を認識して PDF を検索可能にする"},
    {KESTRO_TEXT_TIP_SEARCHABLE_TEXT_MISSING, "Searchable text — install the package %.60s to turn it on",
     "可搜索文字 — 请安装软件包 %.60s 以启用",
     "検索可能なテキスト — 有効にするにはパッケージ %.60s をインストール"},
    {KESTRO_TEXT_IMAGE_REMOVED, "Image removed — Ctrl+Z brings it back", "已移除图片 — 按 Ctrl+Z 可恢复",
     "画像を削除しました — Ctrl+Z で元に戻せます"},
    {KESTRO_TEXT_IMAGE_MOVED_UP, "Image moved up", "图片已上移", "画像を上へ移動しました"},
    {KESTRO_TEXT_IMAGE_MOVED_DOWN, "Image moved down", "图片已下移", "画像を下へ移動しました"},
    {KESTRO_TEXT_UNDONE, "Undone: %s", "已撤销：%s", "元に戻しました：%s"},
    {KESTRO_TEXT_REDONE, "Redone: %s", "已重做：%s", "やり直しました：%s"},
    {KESTRO_TEXT_NOTHING_TO_UNDO, "Nothing to undo", "没有可撤销的操作", "元に戻す操作はありません"},
    {KESTRO_TEXT_NOTHING_TO_REDO, "Nothing to redo", "没有可重做的操作", "やり直す操作はありません"},
    {KESTRO_TEXT_EDIT_ADD_IMAGES, "adding images", "添加图片", "画像の追加"},
    {KESTRO_TEXT_EDIT_REMOVE_IMAGE, "removing an image", "移除图片", "画像の削除"},
    {KESTRO_TEXT_EDIT_MOVE_IMAGE, "moving an image", "移动图片", "画像の移動"},
    {KESTRO_TEXT_EDIT_MOVE_BREAK, "moving a page break", "移动分页", "改ページの移動"},
    {KESTRO_TEXT_EDIT_AUTO_SPLIT, "auto split", "自动分页", "自動分割"},
    {KESTRO_TEXT_EDIT_COLUMNS, "column layout", "分栏布局", "段組み"},
    {KESTRO_TEXT_EDIT_MARGIN, "margin", "边距", "余白"},
    {KESTRO_TEXT_EDIT_PAGE_NUMBERS, "page numbers", "页码", "ページ番号"},
    {KESTRO_TEXT_EDIT_CLEAR, "clear", "清空", "消去"},
    {KESTRO_TEXT_EDIT_PAPER, "paper size", "纸张大小", "用紙サイズ"},
    {KESTRO_TEXT_TIP_REMOVE_IMAGE, "Remove this image (Delete)", "移除此图片（Delete）",
     "この画像を削除（Delete）"},
    {KESTRO_TEXT_TIP_MOVE_IMAGE_UP, "Move this image up (Alt+Up)", "上移此图片（Alt+↑）",
     "この画像を上へ（Alt+↑）"},
    {KESTRO_TEXT_TIP_MOVE_IMAGE_DOWN, "Move this image down (Alt+Down)", "下移此图片（Alt+↓）",
     "この画像を下へ（Alt+↓）"},
    {KESTRO_TEXT_IMAGE_CROPPED, "Cropped image %zu: %u columns and %u rows removed",
     "已裁剪第 %zu 张图：去掉 %u 列、%u 行", "画像 %zu をトリミング：%u 列と %u 行を除去"},
    {KESTRO_TEXT_IMAGE_UNCROPPED, "Image %zu shows whole again", "第 %zu 张图已恢复完整",
     "画像 %zu を元の大きさに戻しました"},
    {KESTRO_TEXT_CROP_APPLIED_TO_SIZE, "Cropped %s of %u × %u px the same way",
     "已同样裁剪 %s（%u × %u 像素）", "%s（%u × %u px）を同じようにトリミングしました"},
    {KESTRO_TEXT_CROP_SIZE_NONE, "No other image of %u × %u px to crop", "没有其他 %u × %u 像素的图片可裁剪",
     "トリミングできる %u × %u px の画像はほかにありません"},
    {KESTRO_TEXT_CROP_SIZE_NEEDS_CROP, "Crop the selected image first", "请先裁剪所选图片",
     "先に選択した画像をトリミングしてください"},
    {KESTRO_TEXT_CROP_LIKE_THIS, "Crop %s of this size too", "同样裁剪同尺寸的 %s",
     "同じサイズの%sもトリミング"},
    {KESTRO_TEXT_BLACK_OUT_ADDED, "Blacked out %u × %u px of image %zu", "已涂黑 %u × %u 像素（第 %zu 张图）",
     "%u × %u px を黒塗りしました（画像 %zu）"},
    {KESTRO_TEXT_BLACK_OUT_REMOVED, "Black-out removed from image %zu", "已移除第 %zu 张图上的涂黑",
     "画像 %zu の黒塗りを削除しました"},
    {KESTRO_TEXT_TIP_REMOVE_BLACK_OUT, "Remove this black-out (Delete)", "移除此涂黑（Delete）",
     "この黒塗りを削除（Delete）"},
    {KESTRO_TEXT_IMAGE_SELECTED_HINT,
     "Drag an edge of the selected image to crop it; Shift+drag to black out",
     "拖动所选图片的边缘可裁剪；按住 Shift 拖动可涂黑",
     "選択画像の端をドラッグでトリミング、Shift+ドラッグで黒塗り"},
    {KESTRO_TEXT_SHAPE_FAILED, "Could not change the image: %s", "无法修改图片：%s",
     "画像を変更できません：%s"},
    {KESTRO_TEXT_EDIT_CROP, "cropping", "裁剪", "トリミング"},
    {KESTRO_TEXT_EDIT_BLACK_OUT, "black-out", "涂黑", "黒塗り"},
    {KESTRO_TEXT_UNDO_FAILED, "Unable to undo or redo: out of memory", "无法撤销或重做：内存不足",
     "メモリ不足のため元に戻せません"},
    {KESTRO_TEXT_PAPER_CHOSEN, "Paper: %s", "纸张：%s", "用紙：%s"},
    {KESTRO_TEXT_PAPER_NAME_A3, "A3", "A3", "A3"},
    {KESTRO_TEXT_PAPER_NAME_A4, "A4", "A4", "A4"},
    {KESTRO_TEXT_PAPER_NAME_A5, "A5", "A5", "A5"},
    {KESTRO_TEXT_PAPER_NAME_LETTER, "US Letter", "US Letter", "US レター"},
    {KESTRO_TEXT_PAPER_NAME_LEGAL, "US Legal", "US Legal", "US リーガル"},
    {KESTRO_TEXT_PAPER_LANDSCAPE_LABEL, "%s landscape", "%s 横向", "%s 横向き"},
    {KESTRO_TEXT_PAPER_PORTRAIT, "Portrait", "纵向", "縦向き"},
    {KESTRO_TEXT_PAPER_LANDSCAPE, "Landscape", "横向", "横向き"},
    {KESTRO_TEXT_TIP_PAPER, "Paper — size and orientation", "纸张 — 大小和方向", "用紙 — サイズと向き"},
    {KESTRO_TEXT_ZOOM_FIT, "Whole page in view", "整页显示", "ページ全体を表示"},
    {KESTRO_TEXT_TIP_MERGE_OVERLAPS, "Merge overlaps — show rows repeated by the next screenshot once",
     "合并重叠 — 相邻截图重复的部分只显示一次",
     "重なりを結合 — 次のスクリーンショットと重なる部分を 1 回だけ表示"},
    {KESTRO_TEXT_MERGE_OVERLAPS_ON, "Merge overlaps on — rows a screenshot repeats show once (%s, %s)",
     "合并重叠：开启 — 截图间重复的部分只显示一次（%s，共 %s）",
     "重なりの結合：オン — 重なる部分を 1 回だけ表示します（%s、%s）"},
    {KESTRO_TEXT_MERGE_OVERLAPS_OFF, "Merge overlaps off — every screenshot shows whole (%s)",
     "合并重叠：关闭 — 每张截图完整显示（共 %s）",
     "重なりの結合：オフ — 各スクリーンショットをそのまま表示します（%s）"},
    {KESTRO_TEXT_IMPORT_SUMMARY_JOINS, "Imported %zu, skipped %zu - %s, %s, %s",
     "已导入 %zu 个，跳过 %zu 个；共 %s、%s，%s", "取込 %zu、スキップ %zu — %s、%s、%s"},
    {KESTRO_TEXT_EDIT_MERGE_OVERLAPS, "merging overlaps", "合并重叠", "重なりの結合"},
    {KESTRO_TEXT_EDIT_SEARCHABLE_TEXT, "searchable text", "可搜索文字", "検索可能なテキスト"},
    {KESTRO_TEXT_SESSION_RESTORED, "Last session restored - %s, %s", "已恢复上次的内容 — 共 %s、%s",
     "前回の内容を復元しました — %s、%s"},
    {KESTRO_TEXT_SEARCHABLE_TEXT_ON, "Searchable text on — exports will carry the recognised text",
     "可搜索文字：开启 — 导出的 PDF 将带有识别出的文字",
     "検索可能なテキスト：オン — 書き出す PDF に認識したテキストを含めます"},
    {KESTRO_TEXT_SEARCHABLE_TEXT_OFF, "Searchable text off — exports will be images only",
     "可搜索文字：关闭 — 导出的 PDF 只包含图像",
     "検索可能なテキスト：オフ — 書き出す PDF は画像だけになります"},
    {KESTRO_TEXT_OCR_AUTOMATIC, "Automatic", "自动", "自動"},
    {KESTRO_TEXT_OCR_ENGLISH, "English", "English（英语）", "English（英語）"},
    {KESTRO_TEXT_OCR_CHINESE, "简体中文 (Chinese)", "简体中文", "简体中文（中国語）"},
    {KESTRO_TEXT_OCR_JAPANESE, "日本語 (Japanese)", "日本語（日语）", "日本語"},
    {KESTRO_TEXT_OCR_CHOSEN, "Searchable text is read as: %s", "可搜索文字的识别语言：%s",
     "検索可能なテキストの認識言語：%s"},
    {KESTRO_TEXT_TIP_LIGHT_PAPER, "Light paper — print dark captures as dark text on white",
     "浅色纸张 — 深色截图打印为白底深色文字", "明るい用紙 — 暗いキャプチャを白地に濃い文字で印刷"},
    {KESTRO_TEXT_LIGHT_PAPER_ON, "Light paper on — dark captures print dark text on white",
     "浅色纸张：开启 — 深色截图将打印为白底深色文字",
     "明るい用紙：オン — 暗いキャプチャを白地に濃い文字で印刷します"},
    {KESTRO_TEXT_LIGHT_PAPER_OFF, "Light paper off — dark captures print as they are",
     "浅色纸张：关闭 — 深色截图按原样打印", "明るい用紙：オフ — 暗いキャプチャをそのまま印刷します"},
    {KESTRO_TEXT_EDIT_LIGHT_PAPER, "light paper", "浅色纸张", "明るい用紙"},
    {KESTRO_TEXT_SHORTCUTS_TITLE, "Keyboard shortcuts", "键盘快捷键", "キーボードショートカット"},
    {KESTRO_TEXT_SHORTCUTS_LINK, "Keyboard shortcuts (F1)", "键盘快捷键（F1）",
     "キーボードショートカット（F1）"},
    {KESTRO_TEXT_KEY_OPEN, "Import images", "导入图片", "画像を読み込む"},
    {KESTRO_TEXT_KEY_PASTE, "Paste images or image files", "粘贴图片或图片文件", "画像を貼り付け"},
    {KESTRO_TEXT_KEY_EXPORT, "Export as PDF", "导出为 PDF", "PDF に書き出す"},
    {KESTRO_TEXT_KEY_PRINT, "Print", "打印", "印刷"},
    {KESTRO_TEXT_KEY_CLEAR, "Clear all images", "清空所有图片", "すべての画像を消去"},
    {KESTRO_TEXT_KEY_UNDO, "Undo", "撤销", "元に戻す"},
    {KESTRO_TEXT_KEY_REDO, "Redo", "重做", "やり直す"},
    {KESTRO_TEXT_KEY_COLUMNS, "One, two or three columns", "单栏、双栏或三栏", "1 列・2 列・3 列"},
    {KESTRO_TEXT_KEY_PAGE_NUMBERS, "Page numbers: place or hide", "页码：切换位置或隐藏",
     "ページ番号の位置／非表示"},
    {KESTRO_TEXT_KEY_MARGIN, "Less or more margin", "减小或增大边距", "余白を狭く／広く"},
    {KESTRO_TEXT_KEY_PAPER, "Paper size and orientation", "纸张大小和方向", "用紙のサイズと向き"},
    {KESTRO_TEXT_KEY_AUTO_SPLIT, "Recalculate page breaks", "重新计算分页", "改ページを計算し直す"},
    {KESTRO_TEXT_KEY_SEARCHABLE_TEXT, "Searchable text on or off", "开启或关闭可搜索文字",
     "検索用テキストの切替"},
    {KESTRO_TEXT_KEY_MERGE_OVERLAPS, "Merge overlaps on or off", "开启或关闭合并重叠",
     "重なりの結合のオン／オフ"},
    {KESTRO_TEXT_KEY_LIGHT_PAPER, "Light paper on or off", "开启或关闭浅色纸张", "明るい用紙のオン／オフ"},
    {KESTRO_TEXT_KEY_LANGUAGE, "Language", "语言", "言語"},
    {KESTRO_TEXT_KEY_ZOOM, "Zoom in or out", "放大或缩小", "拡大／縮小"},
    {KESTRO_TEXT_KEY_FIT_PAGE, "Fit the whole page", "整页显示", "ページ全体を表示"},
    {KESTRO_TEXT_KEY_PAGE_UP_DOWN, "Previous or next page", "上一页或下一页", "前／次のページ"},
    {KESTRO_TEXT_KEY_HOME_END, "First or last page", "第一页或最后一页", "最初／最後のページ"},
    {KESTRO_TEXT_KEY_ARROWS, "Scroll", "滚动", "スクロール"},
    {KESTRO_TEXT_KEY_FOCUS, "Move the focus", "移动焦点", "フォーカスを移動"},
    {KESTRO_TEXT_KEY_PRESS, "Press focused button", "按下焦点所在按钮", "フォーカスのボタンを押す"},
    {KESTRO_TEXT_KEY_REMOVE_IMAGE, "Remove selected image", "移除所选图片", "選択した画像を削除"},
    {KESTRO_TEXT_KEY_MOVE_IMAGE, "Move selected image", "上移或下移所选图片", "選択画像を上下に移動"},
    {KESTRO_TEXT_KEY_CROP, "Crop selected image", "裁剪所选图片", "選択画像をトリミング"},
    {KESTRO_TEXT_KEY_CROP_TO_SIZE, "Crop all of its size", "裁剪所有同尺寸图片", "同サイズも同様に"},
    {KESTRO_TEXT_KEY_BLACK_OUT, "Black out a rectangle", "涂黑矩形区域", "四角形を黒塗り"},
    {KESTRO_TEXT_KEY_ESCAPE, "Cancel, or close", "取消或关闭", "キャンセル／閉じる"},
    {KESTRO_TEXT_KEY_HELP, "This list", "显示此列表", "この一覧"},
    {KESTRO_TEXT_KEY_QUIT, "Quit", "退出", "終了"},
    {KESTRO_TEXT_PAGE_OF, "Page %zu of %zu", "第 %zu 页，共 %zu 页", "%zu / %zu ページ"},
    {KESTRO_TEXT_READING_TEXT, "Reading text %u %%", "正在识别文字 %u%%", "テキストを読み取り中 %u%%"},
    {KESTRO_TEXT_TEXT_READ, "Text read — Ctrl+F finds it, Ctrl+C copies it",
     "文字已识别 — Ctrl+F 查找，Ctrl+C 复制", "テキストを読み取りました — Ctrl+F で検索、Ctrl+C でコピー"},
    {KESTRO_TEXT_FIND_PROMPT, "Find in the text", "在文字中查找", "テキスト内を検索"},
    {KESTRO_TEXT_FIND_COUNT, "%zu of %zu", "第 %zu 个，共 %zu 个", "%zu / %zu 件"},
    {KESTRO_TEXT_FIND_NONE, "No matches", "无匹配", "一致なし"},
    {KESTRO_TEXT_COPIED_IMAGE, "Copied the text of image %zu", "已复制第 %zu 张图片的文字",
     "画像 %zu のテキストをコピーしました"},
    {KESTRO_TEXT_COPIED_DOCUMENT, "Copied the text of every image", "已复制所有图片的文字",
     "すべての画像のテキストをコピーしました"},
    {KESTRO_TEXT_NOTHING_TO_COPY, "No text read yet — press Ctrl+F to read it",
     "尚未识别文字 — 按 Ctrl+F 开始识别", "まだテキストを読み取っていません — Ctrl+F で読み取ります"},
    {KESTRO_TEXT_KEY_FIND, "Find in the text", "在文字中查找", "テキスト内を検索"},
    {KESTRO_TEXT_KEY_FIND_NEXT, "Next match (Shift: previous)", "下一个匹配（Shift：上一个）",
     "次の一致（Shift：前）"},
    {KESTRO_TEXT_KEY_COPY_IMAGE_TEXT, "Copy the image's text", "复制所选图片的文字",
     "画像のテキストをコピー"},
    {KESTRO_TEXT_KEY_COPY_DOCUMENT_TEXT, "Copy all the text", "复制全部文字", "すべてのテキストをコピー"},
    {KESTRO_TEXT_PRIVATE_BLACKED_OUT, "Black out e-mail addresses and phone numbers: %zu blacked out",
     "涂黑电子邮件地址和电话号码：已涂黑 %zu 处", "メールアドレスと電話番号を黒塗り：%zu か所"},
    {KESTRO_TEXT_PRIVATE_NONE, "Black out e-mail addresses and phone numbers: none found",
     "涂黑电子邮件地址和电话号码：未找到", "メールアドレスと電話番号を黒塗り：見つかりません"},
    {KESTRO_TEXT_PRIVATE_NEEDS_TEXT, "Reading the text first — press Ctrl+Shift+B again once it is read",
     "正在先识别文字 — 识别完成后再按 Ctrl+Shift+B",
     "先にテキストを読み取ります — 完了後にもう一度 Ctrl+Shift+B"},
    {KESTRO_TEXT_KEY_BLACK_OUT_PRIVATE, "Hide e-mails, phones", "涂黑邮箱和电话", "メールと電話を黒塗り"},
};

// A count with its noun: English has one form for 1 and another for every
// other number; Chinese and Japanese nouns do not change with the number.
struct count_row {
    // Checked against its position in the same way as the text rows' ids.
    kestro_count_id id;
    // Used only for a count of exactly 1 in English.
    const char *english_one;
    // Used for every other English count, 0 included: with zero, the images row gives "0 images".
    const char *english_other;
    // Chinese and Japanese use one form for every count.
    const char *chinese;
    const char *japanese;
};

// Each format takes exactly one %zu, which kestro_count_text fills with the size_t count.
constexpr count_row kCountTexts[] = {
    {KESTRO_COUNT_IMAGES, "%zu image", "%zu images", "%zu 张图", "画像 %zu 枚"},
    {KESTRO_COUNT_PAGES, "%zu page", "%zu pages", "%zu 页", "%zu ページ"},
    {KESTRO_COUNT_JOINS, "%zu join", "%zu joins", "拼接 %zu 处", "結合 %zu か所"},
    {KESTRO_COUNT_OVERLAPS_JOINED, "%zu overlap joined", "%zu overlaps joined", "合并重叠 %zu 处",
     "重なりの結合 %zu か所"},
    {KESTRO_COUNT_SHEETS, "%zu sheet", "%zu sheets", "%zu 张", "%zu 枚"},
    {KESTRO_COUNT_COLUMNS, "%zu column", "%zu columns", "%zu 栏", "%zu 列"},
};

// Evaluated at compile time: row i must carry id i, and there must be one row per count kind, so
// kCountTexts[id] is the right row for every valid id. A missing, extra or reordered row stops the
// build instead of showing the wrong noun.
constexpr bool count_rows_follow_identifiers() {
    for (size_t i = 0; i < std::size(kCountTexts); ++i) {
        if (kCountTexts[i].id != i) return false;
    }
    return std::size(kCountTexts) == KESTRO_COUNT_KIND_COUNT;
}
static_assert(count_rows_follow_identifiers(), "every count needs its row, in identifier order");

// The same check for kTexts against KESTRO_TEXT_COUNT; it is what lets kestro_text index the table
// directly.
constexpr bool rows_follow_identifiers() {
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        if (kTexts[i].id != i) return false;
    }
    // The size comparison catches a table whose rows are in order but too few or too many, which
    // the loop alone would pass.
    return std::size(kTexts) == KESTRO_TEXT_COUNT;
}
static_assert(rows_follow_identifiers(), "every identifier needs its row, in identifier order");

// A status text in the three languages; row i belongs to status value i, in the order of
// kestro_status.
struct status_row {
    const char *english;
    const char *chinese;
    const char *japanese;
};

// Codes 0 to 21, then the text of every other code.
constexpr std::array<status_row, 23> kStatusTexts = {{
    {"ok", "成功", "成功"},
    {"invalid argument", "参数无效", "無効な引数"},
    {"out of memory", "内存不足", "メモリ不足"},
    {"I/O error", "输入/输出错误", "入出力エラー"},
    {"unsupported image format", "不支持的图像格式", "未対応の画像形式"},
    {"corrupt image", "图像文件损坏", "画像ファイルが破損しています"},
    {"invalid data", "数据格式无效", "無効なデータ"},
    {"data is too large", "数据大小超出限制", "データが大きすぎます"},
    {"not found", "未找到", "見つかりません"},
    {"the disk is full", "磁盘已满", "ディスクがいっぱいです"},
    {"exists", "文件已存在", "ファイルが既にあります"},
    {"is one of the images being exported", "是正在导出的图像之一", "出力中の画像そのものです"},
    {"is a folder", "是一个文件夹", "フォルダーです"},
    {"is a pipe", "是一个管道", "パイプです"},
    {"is a device", "是一个设备", "デバイスです"},
    {"is not a regular file", "不是普通文件", "通常のファイルではありません"},
    {"too many levels of symbolic links", "符号链接层级过多（可能是循环链接）",
     "シンボリックリンクが多すぎます（循環している可能性があります）"},
    {"the image is too large for the memory available", "图像太大，可用内存不足",
     "画像が大きすぎて使用可能なメモリに収まりません"},
    {"the file is truncated", "文件不完整（已截断）", "ファイルが途中で切れています"},
    {"changed since it was added", "添加后已被更改", "追加した後に変更されています"},
    {"canceled", "已取消", "キャンセルしました"},
    {"the folder does not exist", "文件夹不存在", "フォルダーが存在しません"},
    {"unknown error", "未知错误", "不明なエラー"},
}};
// Index 22, the last row; status_row_of sends every value at or past it, and every negative value,
// to this row.
constexpr size_t kUnknownStatusRow = kStatusTexts.size() - 1;

// Standard error is read by whoever debugs a failed start, so an overflow is
// called by its cause there rather than by its symptom.
constexpr const char *kStatusTooLargeDiagnostic = "integer overflow";

// A template, so text rows and status rows, which share the three field names, go through one
// switch. Any locale value that is not Chinese or Japanese falls to English.
template <typename Row>
constexpr const char *in_locale(const Row &row, kestro_locale locale) {
    switch (locale) {
        case KESTRO_LOCALE_CHINESE:
            return row.chinese;
        case KESTRO_LOCALE_JAPANESE:
            return row.japanese;
        default:
            return row.english;
    }
}

// Accepts only the three enumerated locales, so kestro_locale_complete can refuse any other value
// instead of reporting on the English fallback.
constexpr bool is_known_locale(kestro_locale locale) {
    return locale == KESTRO_LOCALE_ENGLISH || locale == KESTRO_LOCALE_CHINESE ||
           locale == KESTRO_LOCALE_JAPANESE;
}

// Both ends are checked before indexing: 21 gives "the folder does not exist", while 22 or -1 give
// "unknown error".
constexpr const status_row &status_row_of(int32_t status) {
    if (status < 0 || static_cast<size_t>(status) >= kUnknownStatusRow)
        return kStatusTexts[kUnknownStatusRow];
    return kStatusTexts[static_cast<size_t>(status)];
}

// upper must be an uppercase ASCII letter. Adding the distance from 'A' to 'a' gives its
// lowercase, so 'J' accepts both J and j.
constexpr bool ascii_equal_ignoring_case(char c, char upper) {
    return c == upper || c == upper - 'A' + 'a';
}

}  // namespace

// Only the first two characters decide: ja_JP.UTF-8 or JA give Japanese, zh_CN or zh-Hant give
// Chinese, and en_US, C or a null or empty name give English. name[1] is read only when name[0]
// matched; for a one-letter name it is the terminator, which matches nothing.
kestro_locale kestro_locale_from_name(const char *name) {
    // Only the language counts: a region (ja_JP) or a script (zh-Hant) is ignored.
    if (name == nullptr || name[0] == '\0') return KESTRO_LOCALE_ENGLISH;
    if (ascii_equal_ignoring_case(name[0], 'J') && ascii_equal_ignoring_case(name[1], 'A'))
        return KESTRO_LOCALE_JAPANESE;
    if (ascii_equal_ignoring_case(name[0], 'Z') && ascii_equal_ignoring_case(name[1], 'H'))
        return KESTRO_LOCALE_CHINESE;
    return KESTRO_LOCALE_ENGLISH;
}

// The id arrives as a plain uint32_t, so it is range-checked here. Past the table the answer is an
// empty text rather than a read beyond kTexts. Within the table, the row's text for the locale is
// returned, or the English text for an unknown locale.
const char *kestro_text(kestro_locale locale, uint32_t id) {
    if (id >= KESTRO_TEXT_COUNT) return "";
    return in_locale(kTexts[id], locale);
}

// The localised text of a status for the user; codes outside the table read as the last row's
// unknown-error text.
const char *kestro_status_text(kestro_locale locale, int32_t status) {
    return in_locale(status_row_of(status), locale);
}

// English only, for logs and standard error. KESTRO_STATUS_TOO_LARGE is reported by its cause
// here, while the user sees the table's "data is too large".
const char *kestro_status_string(int32_t status) {
    if (status == KESTRO_STATUS_TOO_LARGE) return kStatusTooLargeDiagnostic;
    return status_row_of(status).english;
}

// Writes the count with its noun into out, which must hold size bytes; snprintf truncates it and
// adds the terminator. Returns snprintf's result, the length the full text needs, so a result of
// size or more means the text was cut. For the English images row and a count of 12, the text is
// "12 images" and the result is 9. A null out, a zero size or an unknown id returns -1.
int kestro_count_text(kestro_locale locale, uint32_t id, size_t count, char *out, size_t size) {
    if (out == nullptr || size == 0) return -1;
    // Cleared before the id check, so out still holds a terminated empty text when an unknown id
    // returns -1.
    out[0] = '\0';
    if (id >= KESTRO_COUNT_KIND_COUNT) return -1;
    const count_row &row = kCountTexts[id];
    // The English plural is the default, so an unknown locale behaves as English, the singular for
    // 1 included.
    const char *format = row.english_other;
    if (locale == KESTRO_LOCALE_CHINESE)
        format = row.chinese;
    else if (locale == KESTRO_LOCALE_JAPANESE)
        format = row.japanese;
    else if (count == 1)
        format = row.english_one;
    // The count is the single argument that every count format expects.
    return std::snprintf(out, size, format, count);
}

// False for an unknown locale. Otherwise true only when every interface row has a non-null,
// non-empty text in that language. Count rows and status rows are not checked.
bool kestro_locale_complete(kestro_locale locale) {
    if (!is_known_locale(locale)) return false;
    for (const text_row &row : kTexts) {
        // The locale was checked above, so no row is judged by its English fallback.
        const char *text = in_locale(row, locale);
        if (text == nullptr || text[0] == '\0') return false;
    }
    return true;
}

// Returns the length of the longest prefix of text, at most limit bytes, that does not end inside
// a UTF-8 sequence. text must be readable up to its terminator or up to limit + 1 bytes, whichever
// comes first.
size_t kestro_utf8_prefix_length(const char *text, size_t limit) {
    // Scanning one byte past the limit shows whether the text is longer than the limit without
    // measuring all of it.
    size_t length = strnlen(text, limit + 1);
    // A text no longer than the limit is returned whole, whatever it ends with.
    if (length <= limit) return length;
    length = limit;
    // Steps back while the byte at the cut is a continuation byte (10xxxxxx), so the cut lands
    // just before a lead byte. Take "ab" followed by a three-byte character at bytes 2 to 4, with
    // limit 3. The scan finds 4 bytes, so the cut starts at 3. Byte 3 is a continuation byte and
    // byte 2 is a lead byte, so the result is 2.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}
