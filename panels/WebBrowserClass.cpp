#include "panels/WebBrowserClass.h"

#include "panels/ConfigPanel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace dorva
{

namespace
{
class EmbeddedWebView : public WebView, private juce::WebBrowserComponent
{
public:
    EmbeddedWebView() : juce::WebBrowserComponent (juce::WebBrowserComponent::Options {}) {}

    juce::Component& component() override { return *this; }
    void goToURL (const juce::String& url) override { juce::WebBrowserComponent::goToURL (url); }

private:
    void pageFinishedLoading (const juce::String& url) override
    {
        if (onPageFinished)
            onPageFinished (url);
    }
};
} // namespace

std::unique_ptr<WebView> createEmbeddedWebView() { return std::make_unique<EmbeddedWebView>(); }

WebBrowserClass::WebBrowserClass (WebViewFactory factory) : makeView (std::move (factory))
{
    setName ("webBrowserClass");
    setSize (ConfigPanel::panelWidth, ConfigPanel::panelHeight);
}

WebBrowserClass::~WebBrowserClass() = default;

void WebBrowserClass::loadIfNeeded (const juce::String& url)
{
    // A page that never finished is asked for again each time its tab opens.
    if (state.isLoaded())
        return;
    if (webView == nullptr && makeView)
    {
        // The view is made on first use, so that a window that never shows a page starts none.
        webView = makeView();
        if (webView != nullptr)
        {
            addAndMakeVisible (webView->component());
            webView->component().setBounds (getLocalBounds());
            webView->onPageFinished = [this] (const juce::String& finished) { state.pageFinished (finished); };
        }
    }
    state.loadRequested (url);
    if (webView != nullptr)
        webView->goToURL (url);
    repaint();
}

void WebBrowserClass::resized()
{
    if (webView != nullptr)
        webView->component().setBounds (getLocalBounds());
}

void WebBrowserClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFFE5E5E5));
    if (webView == nullptr && state.requestedUrl().isNotEmpty())
    {
        // Shown only where no web view can be made (the snapshots): the page that would load.
        g.setColour (juce::Colour (0xFF505050));
        g.setFont (juce::Font ("Arial", 15.0f, juce::Font::plain));
        g.drawFittedText ("Loading " + state.requestedUrl(), getLocalBounds().reduced (40), juce::Justification::centred, 3);
    }
}

} // namespace dorva
