// The lowest layer: defines what the layers above call.
int seamAnswer()
{
    return 42;
}
