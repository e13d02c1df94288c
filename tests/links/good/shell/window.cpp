// The shared layer calls the platform below it.
int seamAnswer();

int windowAnswer()
{
    return seamAnswer() + 1;
}
