#pragma once

// Numbers of dialog templates, controls, bitmaps and icons. Other modules
// find every skin picture and control by these numbers.

// Dialog templates
#define IDD_FOLIVAR_DIALOG 102
#define IDD_PASSWORD 134
#define IDD_PROGRESS 135
#define IDD_VIDEO_FULLSCREEN 219

// Icons
#define IDR_MAINFRAME 128

// Controls of the main window
#define IDC_ADMIN 1  // IDOK: administration
#define IDC_PAPER 1000
#define IDC_ARTICLE 1001
#define IDC_VIDEO 1002
#define IDC_PICTURE 1003
#define IDC_TREE 1005
#define IDC_BROWSER 1009
#define IDC_VIEWFRAME 1010
#define IDC_MEDIAPLAYER 1013
#define IDC_FLASH 1014
#define IDC_PDF 1015
#define IDC_WALL 1016
#define IDC_BACK 1018
#define IDC_FORWARD 1019
#define IDC_FULLVIEW 1022
#define IDC_COLLAGE 1026
#define IDC_ACTUALSIZE 1028
#define IDC_FLASHCAT 1031
#define IDC_COLLAGE2 1035
#define IDC_AR 1038
#define IDC_VIDEOHOST 1039
#define IDC_PLAY 1040
#define IDC_POSITION 1041
#define IDC_VOLUME 1042

// Control of the full-screen video window
#define IDC_LEAVE_FULLSCREEN 1000

// Skin bitmaps: button pairs are (pointer over or pressed, normal)
#define IDB_PAPER_NORMAL 149
#define IDB_PAPER_HOVER 150
#define IDB_ADMIN_NORMAL 151
#define IDB_ADMIN_HOVER 152
#define IDB_PICTURE_NORMAL 153
#define IDB_PICTURE_HOVER 154
#define IDB_ARTICLE_NORMAL 155
#define IDB_ARTICLE_HOVER 156
#define IDB_VIDEO_NORMAL 157
#define IDB_VIDEO_HOVER 158
#define IDB_BACK_NORMAL 159
#define IDB_BACK_HOVER 160
#define IDB_FORWARD_NORMAL 161
#define IDB_FORWARD_HOVER 162
#define IDB_FULLVIEW_NORMAL 163
#define IDB_FULLVIEW_HOVER 164
#define IDB_TREE_FOLDER 166
#define IDB_FULLVIEW_ON_NORMAL 168
#define IDB_FULLVIEW_ON_HOVER 169
#define IDB_TREE_VIDEO 170
#define IDB_TREE_PAPER 171
#define IDB_TREE_PDF 172
#define IDB_BACKGROUND 187
#define IDB_ACTUALSIZE_NORMAL 188
#define IDB_ACTUALSIZE_HOVER 189
#define IDB_TREE_FLASH 199
#define IDB_FLASH_NORMAL 204
#define IDB_FLASH_HOVER 205
#define IDB_COLLAGE_NORMAL 206
#define IDB_COLLAGE_HOVER 207
#define IDB_AR_NORMAL 210
#define IDB_AR_HOVER 211
#define IDB_THUMB_POSITION 212
#define IDB_PLAY_NORMAL 214
#define IDB_PAUSE_NORMAL 215
#define IDB_PLAY_HOVER 216
#define IDB_PAUSE_HOVER 217
#define IDB_THUMB_VOLUME 218

// Messages between parts of the program (custom event types)
#define WM_USER 0x0400
#define WM_REFRESHCATEGORY (WM_USER + 1)
