#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace viewers {

class CKioskPage;

// The kiosk's animation player: Flash movies played by Ruffle inside a local
// web page (<program folder>/ruffle/flash.html). Only local movies are
// played and the page can reach nothing outside this machine. A movie that
// cannot be played (missing, not a Flash file, or one the player gives up on)
// leaves an empty black stage.
//
// The window exists between Create and DestroyWindow; DestroyWindow throws
// the player and its page away, Create builds them anew.
class CFlash final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFlash)
public:
    static constexpr int IDC = 1014;
    enum class State { Empty, Loading, Loaded, Failed };

    explicit CFlash(QWidget* pParent = nullptr);
    ~CFlash() override;

    // Creates the player window: name, visibility, rectangle (parent
    // coordinates), parent and control id.
    void Create(const QString& strWindowName, bool bVisible, const QRect& rc, QWidget* pParent, int nId);
    // Destroys the player window; Movie() is empty afterwards.
    void DestroyWindow();
    bool IsWindow() const { return m_view != nullptr; }
    // Starts a new visitor's session: the player window, its page and then
    // its profile are thrown away (nothing a movie stored survives), and a
    // window that existed is built anew, hidden, with a new profile.
    void NewSession();

    // The address of the current movie, as given to LoadMovie.
    QString Movie() const;
    // The folder a relative movie path is taken from; the program folder
    // until set.
    void SetBaseFolder(const QString& strFolder) { m_strBaseFolder = strFolder; }
    // Loads a movie (a local path or file: URL) into layer 0 and starts it.
    // Other layers are not supported and ignored.
    void LoadMovie(int nLayer, const QString& strUrl);
    // Plays the current movie.
    void Play();

    State MovieState() const { return m_state; }
    // Whether the player page is loaded and can take movies at once (earlier
    // movies wait for it).
    bool IsPlayerReady() const { return m_bPageReady; }

    // Where the player's files and host page are; by default the folder
    // "ruffle" in the program folder.
    static void SetRuntimeFolder(const QString& strFolder);
    static QString RuntimeFolder();
    // Whether the file starts like a Flash movie: signature FWS, CWS or ZWS,
    // a version, a length beyond the header and, uncompressed, not cut off.
    static bool LooksLikeSwf(const QString& strPath);

Q_SIGNALS:
    // The movie of the last LoadMovie runs.
    void MovieLoaded(const QString& strUrl);
    // The movie of the last LoadMovie cannot be played; the stage is empty.
    void MovieFailed(const QString& strUrl);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void OnTitleChanged(const QString& strTitle);
    void StartPending();
    void Fail();

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<CKioskPage> m_page;
    std::unique_ptr<QWebEngineView> m_view;
    bool m_bPageReady = false;
    bool m_bHostMissing = false;  // the player's page or runtime is not there
    QString m_strMovie;  // as given to LoadMovie
    QString m_strBaseFolder;
    QUrl m_urlPending;  // waiting for the page to be ready
    bool m_bPlayPending = false;
    int m_nSeq = 0;  // number of the last load, echoed by the page
    State m_state = State::Empty;
};

}  // namespace viewers
