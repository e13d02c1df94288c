// Another subsystem calls the viewer beside it: this must not link.
int windowAnswer();
int engineAnswer();

int panelAnswer()
{
    return windowAnswer() + engineAnswer();
}
