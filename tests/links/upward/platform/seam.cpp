// The lowest layer calls the main window's layer above it: this must not link.
int windowAnswer();

int seamAnswer()
{
    return windowAnswer() - 1;
}
