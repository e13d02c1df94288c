// One subsystem.
int windowAnswer();

int engineAnswer()
{
    return windowAnswer() + 2;
}
