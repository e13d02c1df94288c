// A subsystem calls the shared layer and the platform, both below it.
int seamAnswer();
int windowAnswer();

int panelAnswer()
{
    return windowAnswer() + seamAnswer();
}
