#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace dorva
{

// An embedded browser as the help and web-site tabs use it. The program uses the platform's web
// view (EmbeddedWebView); tests use a recording one.
class WebView
{
public:
    virtual ~WebView() = default;
    virtual juce::Component& component() = 0;
    virtual void goToURL (const juce::String& url) = 0;
    // A page finished loading; `url` is the address it ended at (after any redirect).
    std::function<void (const juce::String& url)> onPageFinished;
    // A page could not be loaded: the address it was loading and the engine's reason.
    std::function<void (const juce::String& url, const juce::String& reason)> onLoadFailed;
};

using WebViewFactory = std::function<std::unique_ptr<WebView>()>;

// The platform's web view (WebKitGTK on Linux). Only a program started through JUCE's application
// entry point can host it: the view runs in a child process started from the same executable.
// It starts without blocking the window; the page appears once the child process is up.
std::unique_ptr<WebView> createEmbeddedWebView();

// The page shown in place of a page that could not be loaded: one plain sentence on what failed,
// the address, and that the rest of the program does not need it. `what` names the page ("The
// help page"); `reason` is the engine's own text, shown small for support.
juce::String offlinePageHtml (const juce::String& what, const juce::String& address, const juce::String& reason);

// The same for the help page: the user guide compiled into the program, under a banner saying
// that the help page could not be loaded (so help works without the Internet).
juce::String offlineGuideHtml (const juce::String& what, const juce::String& address, const juce::String& reason);

// A data: address holding an HTML page, in UTF-8.
juce::String htmlDataUrl (const juce::String& html);

// Whether a page must be loaded when its tab opens. A request counts as loaded when the load that
// followed it finishes, whatever address a redirect ended at; a load that failed does not count,
// nor does a finish of the program's own pages (the blank start page, the offline page) or of an
// address asked for earlier and replaced since.
class PageLoadState
{
public:
    bool isLoaded() const { return loaded; }
    bool isWaiting() const { return waiting; }
    const juce::String& requestedUrl() const { return requested; }

    void loadRequested (const juce::String& url);
    void pageFinished (const juce::String& url);
    // A cancelled load (replaced by another) is not a failure.
    void loadFailed (const juce::String& reason);
    // The page must be loaded again next time (another keyboard was identified).
    void invalidate();

    static bool isProgramPage (const juce::String& url);
    static bool isCancellation (const juce::String& reason);

private:
    static bool sameAddress (const juce::String& a, const juce::String& b);

    bool loaded = false;
    bool waiting = false;
    juce::String requested, replaced;
};

// The "Help" and "Brenna Website" tabs: a web page loaded the first time the tab is opened. Until
// the first page (or the offline page) is there, the tab shows a "Loading…" note.
class WebPagePanel : public juce::Component
{
public:
    // `pageName` names the page in the offline page's sentence ("The help page"); with
    // `guideWhenOffline` the offline page carries the compiled-in user guide.
    explicit WebPagePanel (WebViewFactory factory = {}, juce::String pageName = "The page",
                              bool guideWhenOffline = false);
    ~WebPagePanel() override;

    // Loads the address unless the page has been loaded.
    void loadIfNeeded (const juce::String& url);
    void invalidate() { state.invalidate(); }
    const PageLoadState& loadState() const { return state; }
    WebView* view() const { return webView.get(); }
    // Whether the page area shows the web view (a page or the offline page) rather than the note.
    bool isShowingPage() const { return webView != nullptr && webView->component().isVisible(); }
    juce::String noteText() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void pageFinished (const juce::String& url);
    void loadFailed (const juce::String& url, const juce::String& reason);
    void showView();

    WebViewFactory makeView;
    juce::String name;
    bool offlineGuide = false;
    std::unique_ptr<WebView> webView;
    PageLoadState state;
    bool offlinePageComing = false;
};

} // namespace dorva
